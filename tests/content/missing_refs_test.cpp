// The real scenes with one reference emptied at a time: the scene is built by the real loader,
// the field is emptied before the first start (as if the scene file left it null), and the
// scene runs 600 frames with the bus meeting a volume of every stop tag and every hazard.
// Nothing may crash or hang, and a use of the empty field must end that operation with one
// stderr line naming the field's class, field and object.
//
// Which fields a run uses is measured, not assumed: a baseline run of the same scene and level
// with nothing emptied records every reference the game dereferences (ref.h's use hook). A
// field that baseline used must, once emptied, produce its diagnostic; a baseline run itself
// must print nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "app/runtime.h"
#include "engine/store.h"
#include "engine/world.h"
#include "platform/object.h"
#include "platform/reflect.h"

namespace {

constexpr int kFrames = 600;
constexpr double kFrameDt = 1.0 / 20;  // 30 s of game time: long enough for a stop's sequence
constexpr int kShards = 6;             // per play scene, so ctest -j runs them side by side

// One reference field of one component: a single Ref, one entry of a list, or a whole list.
struct Slot {
  std::string object;  // path
  std::string kind;    // component kind
  int nth = 0;         // among the components of that kind on the object
  std::string field;   // as reflected
  long index = -1;     // list entry; -1: a single reference; kWholeList: the whole list
  static constexpr long kWholeList = -2;

  std::string label() const { return kind + " on " + object; }
  std::string describe() const {
    std::string s = label() + " field " + field;
    if (index >= 0) s += "[" + std::to_string(index) + "]";
    if (index == kWholeList) s += " (whole list)";
    return s;
  }
  auto key() const { return std::tie(object, kind, nth, field, index); }
  bool operator<(const Slot& o) const { return key() < o.key(); }
};

// A use seen by the hook: which component's field, which list position (-1: none).
struct Use {
  int component;  // index into Run::components
  std::string field;
  long index;
  bool operator<(const Use& o) const {
    return std::tie(component, field, index) < std::tie(o.component, o.field, o.index);
  }
};

// Walks a component's reference fields: lists them, or empties one.
class RefWalker : public kb::Reflect {
 public:
  struct Found {
    std::string field;
    bool isList = false;
    size_t size = 0;           // entries of a list
    std::vector<bool> filled;  // per entry, or one for a single reference
  };
  std::vector<Found> found;
  const Slot* target = nullptr;  // when set: empty this one instead of listing
  bool emptied = false;
  bool refsInRecords = false;

  void field(const char*, bool&) override {}
  void field(const char*, int32_t&) override {}
  void field(const char*, float&) override {}
  void field(const char*, std::string&) override {}
  void field(const char*, kb::Vec3&) override {}
  void field(const char*, kb::Color&) override {}
  void field(const char*, float (&)[2]) override {}
  void field(const char*, std::vector<kb::Binding>&) override {}
  void field(const char*, std::vector<kb::Vec3>&) override {}
  void field(const char*, std::vector<std::string>&) override {}
  using Reflect::field;
  void method(const char*, std::function<void()>) override {}
  void method(const char*, std::function<void(int)>) override {}

 protected:
  void refField(const char* n, const RefSetter& set, const std::function<Target()>& get) override {
    std::string name = n;
    if (target) {
      if (target->field == name && target->index == -1) emptied = set(nullptr);
      return;
    }
    found.push_back({name, false, 1, {get().object != nullptr}});
  }
  void listField(const char* n, const std::function<void(size_t)>& resize,
                 const std::function<bool(size_t, kb::GameObject*)>& set,
                 const std::function<size_t()>& size,
                 const std::function<Target(size_t)>& get) override {
    std::string name = n;
    if (target) {
      if (target->field != name) return;
      if (target->index == Slot::kWholeList) {
        resize(0);
        emptied = true;
      } else if (target->index >= 0 && static_cast<size_t>(target->index) < size()) {
        emptied = set(static_cast<size_t>(target->index), nullptr);
      }
      return;
    }
    Found f{name, true, size(), {}};
    for (size_t i = 0; i < f.size; ++i) f.filled.push_back(get(i).object != nullptr);
    found.push_back(std::move(f));
  }
  // Records (a follower's events) are walked too; a reference inside one would need a slot
  // kind of its own, so meeting one fails the survey rather than go untested.
  void recordCount(const char*, size_t n) override { records_ = n; }
  void recordList(const char*, const std::function<void(size_t)>&,
                  const std::function<kb::Record&(size_t)>& at) override {
    for (size_t i = 0; i < records_; ++i) {
      RefWalker inner;
      at(i).reflect(inner);
      refsInRecords |= !inner.found.empty() || inner.refsInRecords;
    }
  }

 private:
  size_t records_ = 0;
};

// The stderr diagnostic of an ended operation, taken apart.
struct Diagnostic {
  std::string line;
  std::string field;  // empty: not an empty-reference line
  std::string label;  // "Kind on path" of the field's owner
};

Diagnostic parse(const std::string& line) {
  Diagnostic d{line, {}, {}};
  const std::string pre = "kerbside: ", ended = " ended: ",
                    msg = "empty reference or missing entry in field ";
  if (line.rfind(pre, 0) != 0) return d;
  size_t of = line.find(" of ", pre.size());
  size_t e = line.find(ended);
  if (of == std::string::npos || e == std::string::npos || e < of) return d;
  std::string opLabel = line.substr(of + 4, e - of - 4);
  std::string rest = line.substr(e + ended.size());
  if (rest.rfind(msg, 0) != 0) return d;
  rest = rest.substr(msg.size());
  size_t sp = rest.find(" of ");
  d.field = rest.substr(0, sp);
  d.label = sp == std::string::npos ? opLabel : rest.substr(sp + 4);
  return d;
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

void collect(kb::GameObject* o, std::vector<kb::GameObject*>& out) {
  out.push_back(o);
  for (kb::GameObject* c : o->children()) collect(c, out);
}

// Level a slot's object belongs to: "Levels/Level7/..." is 7; 0 for objects of every level.
int levelOf(const std::string& path) {
  const std::string pre = "Levels/Level";
  if (path.rfind(pre, 0) != 0) return 0;
  return std::atoi(path.c_str() + pre.size());
}

// Aborts a run that stops making progress, naming what was emptied.
class Watchdog {
 public:
  Watchdog() : thread_([this] { watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void arm(const std::string& what) {
    std::lock_guard<std::mutex> l(m_);
    what_ = what;
    since_ = std::chrono::steady_clock::now();
    armed_ = true;
  }
  void disarm() {
    std::lock_guard<std::mutex> l(m_);
    armed_ = false;
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> l(m_);
    while (!stop_) {
      cv_.wait_for(l, std::chrono::seconds(1));
      // Far beyond a run's cost even under a sanitizer: only a loop that never ends gets here.
      if (armed_ && std::chrono::steady_clock::now() - since_ > std::chrono::seconds(120)) {
        std::fprintf(stderr, "HANG: a run did not finish its %d frames: %s\n", kFrames,
                     what_.c_str());
        std::abort();
      }
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false, armed_ = false;
  std::string what_;
  std::chrono::steady_clock::time_point since_;
  std::thread thread_;
};

// The components of the scene as built, and the uses the hook sees during one run.
struct Tracker {
  std::unordered_map<const kb::Component*, int> index;
  std::vector<Slot> comps;  // object, kind, nth of each component (field unused)
  std::set<Use> uses;
  bool tracking = false;
  static Tracker* current;

  static void hook(const kb::Component* owner, const char* field, long i) {
    Tracker* t = current;
    if (!t || !t->tracking || !owner || !field) return;
    auto it = t->index.find(owner);
    if (it != t->index.end()) t->uses.insert({it->second, field, i});
  }
};
Tracker* Tracker::current = nullptr;

struct RunResult {
  std::vector<Slot> slots;  // every reference field of the built scene (listing runs)
  std::set<Slot> used;      // the slots dereferenced during the run
  std::vector<std::string> stderrLines;
  bool emptied = false;     // the target was found and emptied
  bool usedTarget = false;  // the run dereferenced the emptied field
};

struct MissingRefs : ::testing::TestWithParam<std::tuple<std::string, int>> {
  kb::World world;
  Watchdog watchdog;

  void SetUp() override {
    world.echoLog = false;
    world.contentDir = kb::findContentDir();
    world.setSceneList(kb::readSceneList(world.contentDir));
    kb::refUseHook = &Tracker::hook;
  }
  void TearDown() override {
    world.unloadScene();
    world.sceneBuilt = nullptr;
    kb::refUseHook = nullptr;
    Tracker::current = nullptr;
  }

  static bool isPlayScene(const std::string& s) { return s == "gameplay" || s == "gameplay1"; }

  // Every component's reference fields, and the component table the hook maps uses through.
  static void survey(kb::World& w, Tracker& t, std::vector<Slot>* slots) {
    std::vector<kb::GameObject*> all;
    for (kb::GameObject* r : w.roots()) collect(r, all);
    for (kb::GameObject* o : all) {
      std::string path = o->path();
      std::map<std::string, int> seen;
      for (auto& c : o->components()) {
        Slot base{path, c->kind(), seen[c->kind()]++, {}, -1};
        t.index[c.get()] = static_cast<int>(t.comps.size());
        t.comps.push_back(base);
        if (!slots) continue;
        RefWalker walker;
        c->reflect(walker);
        EXPECT_FALSE(walker.refsInRecords) << base.label() << ": references inside records";
        for (auto& f : walker.found) {
          Slot s = base;
          s.field = f.field;
          if (!f.isList) {
            if (f.filled[0]) slots->push_back(s);  // an empty one is already what we test
            continue;
          }
          if (f.size > 0) {
            s.index = Slot::kWholeList;
            slots->push_back(s);
          }
          for (size_t i = 0; i < f.size; ++i)
            if (f.filled[i]) {
              s.index = static_cast<long>(i);
              slots->push_back(s);
            }
        }
      }
    }
  }

  static bool empty(kb::World& w, const Slot& s) {
    kb::GameObject* o = w.findPath(s.object);
    if (!o) return false;
    kb::Component* c = o->componentOfKind(s.kind, s.nth);
    if (!c) return false;
    RefWalker walker;
    walker.target = &s;
    c->reflect(walker);
    return walker.emptied;
  }

  // Contacts of the run: the bus meets, in scene order, the first live volume of every tag.
  struct Meeting {
    std::string tag;
    kb::ContactKind kind;
  };
  static const std::vector<Meeting>& meetings() {
    static const std::vector<Meeting> m = {
        {"pick", kb::ContactKind::Enter},    {"pickp", kb::ContactKind::Enter},
        {"pickall", kb::ContactKind::Enter}, {"drop", kb::ContactKind::Enter},
        {"dropp", kb::ContactKind::Enter},   {"dropall", kb::ContactKind::Enter},
        {"park", kb::ContactKind::Enter},    {"park", kb::ContactKind::Leave},
        {"text", kb::ContactKind::Enter},    {"hit", kb::ContactKind::Collide},
        {"hit", kb::ContactKind::Collide},   {"hit1", kb::ContactKind::Enter},
        {"car", kb::ContactKind::Enter},     {"car", kb::ContactKind::Collide},
    };
    return m;
  }

  // The volume the bus meets: the first live one with that tag, as the game would find it
  // (the levels not played are inactive, so this is one of the level's own or a shared one).
  kb::GameObject* volume(const std::string& tag) { return world.findWithTag(tag); }

  // The next button a player could press that has not been pressed yet, in scene order;
  // one that starts a level (and so leaves the menu) only when no other is left.
  kb::Button* nextButton(std::set<std::string>& pressed) {
    std::vector<kb::GameObject*> all;
    for (kb::GameObject* r : world.roots()) collect(r, all);
    kb::Button* leaving = nullptr;
    for (kb::GameObject* o : all) {
      kb::Button* b = o->get<kb::Button>();
      if (!b || !b->enabled() || !b->interactable || !o->activeInHierarchy() || o->destroyed())
        continue;
      std::string path = o->path();
      if (pressed.count(path)) continue;
      bool leaves = false;
      for (const kb::Binding& x : b->onClick)
        leaves |= x.op == kb::Binding::Op::Load || x.target.find("LevelSelection") == 0 ||
                  x.target.find(".LevelSelection") != std::string::npos;
      if (leaves) {
        if (!leaving) leaving = b;
        continue;
      }
      pressed.insert(path);
      return b;
    }
    if (leaving) pressed.insert(leaving->gameObject().path());
    return leaving;
  }

  RunResult run(const std::string& scene, int level, const Slot* target, bool list) {
    RunResult r;
    world.resetProcessState();
    world.setStore(kb::SqliteStore::inMemory());
    if (int32_t* p = kb::World::processInt("levelnum")) *p = level;
    Tracker t;
    Tracker::current = &t;
    int builds = 0;
    world.sceneBuilt = [&](kb::World& w) {
      if (builds++ > 0) {  // the game moved on to another scene: its components are new
        t.tracking = false;
        return;
      }
      if (list)
        survey(w, t, &r.slots);
      else if (target)  // only the emptied field's uses matter here
        if (kb::GameObject* o = w.findPath(target->object))
          if (kb::Component* c = o->componentOfKind(target->kind, target->nth)) {
            t.index[c] = 0;
            t.comps.push_back(*target);
          }
      if (target) r.emptied = empty(w, *target);
      t.tracking = true;
    };
    watchdog.arm(scene + " level " + std::to_string(level) +
                 ", emptied: " + (target ? target->describe() : "nothing"));
    testing::internal::CaptureStderr();
    world.loadSceneNow(scene);
    const auto& plan = meetings();
    size_t next = 0;
    std::set<std::string> pressed;
    for (int f = 0; f < kFrames; ++f) {
      // After the 3 s opening, one meeting every 1.5 s.
      if (isPlayScene(scene) && f >= 80 && (f - 80) % 30 == 0 && next < plan.size()) {
        const Meeting& m = plan[next++];
        kb::GameObject* bus = world.findWithTag("bus");
        kb::GameObject* v = volume(m.tag);
        if (bus && v && builds == 1) {
          world.deliver(kb::Contact{m.kind, bus->id(), v->id()});
          world.runStarts();
        }
      }
      // Menus: after their 3 s cover, a button every 0.5 s; a level start comes last.
      if (!isPlayScene(scene) && f >= 80 && f % 10 == 0 && builds == 1)
        if (kb::Button* b = nextButton(pressed)) world.press(*b);
      world.frame(kFrameDt);
    }
    r.stderrLines = lines(testing::internal::GetCapturedStderr());
    watchdog.disarm();
    for (const Use& u : t.uses) {
      Slot s = t.comps[static_cast<size_t>(u.component)];
      s.field = u.field;
      s.index = u.index;
      r.used.insert(s);
    }
    if (target) r.usedTarget = usedIn(r.used, *target);
    world.sceneBuilt = nullptr;
    Tracker::current = nullptr;
    world.unloadScene();
    return r;
  }

  // Whether a run dereferenced the slot: the reference, that entry of a list, or for a whole
  // list any position of it.
  static bool usedIn(const std::set<Slot>& used, const Slot& s) {
    for (const Slot& u : used) {
      if (u.object != s.object || u.kind != s.kind || u.nth != s.nth || u.field != s.field)
        continue;
      if (s.index == Slot::kWholeList || u.index == s.index) return true;
    }
    return false;
  }

  // Whether a diagnostic's field names the slot: "pick", "levels[5]", any "levels[n]" for a
  // whole list.
  static bool names(const std::string& field, const Slot& s) {
    if (s.index == -1) return field == s.field;
    if (s.index >= 0) return field == s.field + "[" + std::to_string(s.index) + "]";
    const std::string pre = s.field + "[";
    return field.rfind(pre, 0) == 0 && field.back() == ']' && field.size() > pre.size() + 1;
  }
};

TEST_P(MissingRefs, EachEmptiedReferenceEndsOnlyItsOperationAndIsNamed) {
  auto [scene, shard] = GetParam();
  const bool play = isPlayScene(scene);
  const int levels = play ? 20 : 1;
  const int shards = play ? kShards : 1;

  // Baselines: every level of the scene with nothing emptied prints nothing; they list the
  // fields and what each level uses.
  std::vector<RunResult> base(static_cast<size_t>(levels) + 1);
  for (int l = 1; l <= levels; ++l) {
    base[static_cast<size_t>(l)] = run(scene, l, nullptr, true);
    EXPECT_TRUE(base[static_cast<size_t>(l)].stderrLines.empty())
        << scene << " level " << l << " with nothing emptied printed:\n"
        << ::testing::PrintToString(base[static_cast<size_t>(l)].stderrLines);
  }

  // Every slot of any level's build, each tried once, on a level where it matters: its own
  // level for a level's objects, else one whose baseline used it (spread over those).
  std::map<Slot, std::vector<int>> usedOn;
  std::set<Slot> all;
  for (int l = 1; l <= levels; ++l) {
    for (const Slot& s : base[static_cast<size_t>(l)].slots) {
      all.insert(s);
      if (usedIn(base[static_cast<size_t>(l)].used, s)) usedOn[s].push_back(l);
    }
  }
  if (all.empty()) {  // the loading screen has no reference fields; it still ran its baseline
    EXPECT_EQ(scene, "loading2") << "no reference fields found";
    return;
  }
  int k = 0, ran = 0, expected = 0, named = 0;
  for (const Slot& s : all) {
    if (k++ % shards != shard) continue;
    int level = levelOf(s.object);
    if (!play)
      level = 1;
    else if (level == 0) {
      auto it = usedOn.find(s);
      level = it == usedOn.end() ? 1 + k % levels
                                 : it->second[static_cast<size_t>(k) % it->second.size()];
    }
    // The game reads straight: a field its baseline dereferenced is dereferenced again once
    // emptied. Not so a whole list: code that asks a list's size first may skip an empty one.
    const bool mustName =
        s.index != Slot::kWholeList && usedIn(base[static_cast<size_t>(level)].used, s);
    SCOPED_TRACE(scene + " level " + std::to_string(level) + ", emptied " + s.describe());
    RunResult r = run(scene, level, &s, false);
    ++ran;
    ASSERT_TRUE(r.emptied) << "the field could not be emptied";
    bool namedHere = false;
    for (const std::string& line : r.stderrLines) {
      Diagnostic d = parse(line);
      EXPECT_FALSE(d.field.empty()) << "not an empty-reference diagnostic: " << line;
      bool ok = names(d.field, s) && d.label == s.label();
      EXPECT_TRUE(ok) << "a diagnostic that does not name the emptied field: " << line;
      namedHere |= ok;
    }
    if (mustName || r.usedTarget) {
      ++expected;
      EXPECT_TRUE(namedHere) << (mustName ? "the baseline used the field"
                                          : "the run used the emptied field")
                             << " but no diagnostic names it";
    }
    named += namedHere;
  }
  std::printf("%s shard %d: %d fields emptied, %d used by the run's flows, %d named\n",
              scene.c_str(), shard, ran, expected, named);
  EXPECT_GT(ran, 0);
}

std::vector<std::tuple<std::string, int>> cases() {
  std::vector<std::tuple<std::string, int>> c;
  for (const char* s : {"gameplay", "gameplay1"})
    for (int i = 0; i < kShards; ++i) c.emplace_back(s, i);
  c.emplace_back("Main", 0);
  c.emplace_back("loading2", 0);
  return c;
}

std::string caseName(const ::testing::TestParamInfo<MissingRefs::ParamType>& info) {
  return std::get<0>(info.param) + "_shard" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Scenes, MissingRefs, ::testing::ValuesIn(cases()), caseName);

}  // namespace
