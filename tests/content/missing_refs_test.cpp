// The real scenes with one reference emptied at a time. The real loader builds the scene, one
// field is emptied before the first start (as if the scene file left it null), and the scene
// runs 600 frames: in a play scene the bus meets a volume of every stop tag, the volumes that
// carry game classes, the hazards, and the on-screen buttons are pressed; in a menu its
// buttons are pressed. Nothing may crash or hang, and every use of the empty field must end
// that operation with one stderr line naming the field's class, field and object.
//
// Every reference field is tried: each single reference, each filled entry of a list, and each
// list as a whole (entries stand for level objects, buttons or wheels, and the code takes
// them by position, so an entry and a short list are the two ways a list goes wrong).
//
// Which fields a run uses is measured, not assumed: a baseline run of each level with nothing
// emptied prints nothing and records, through the engine's reference hook, every reference the game
// dereferences. A field the baseline dereferenced must, once emptied, be named, unless the
// emptied run tests it for empty or fills it itself first; and whenever a run dereferences
// the empty field, the diagnostic must name it. A diagnostic naming anything else fails.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
#include "engine/engine_access.h"
#include "engine/store.h"
#include "engine/world.h"
#include "platform/object.h"
#include "platform/reflect.h"

namespace {

constexpr int kFrames = 600;
constexpr double kFrameDt = 1.0 / 20;  // long enough for a stop's sequences to run through
// Play runs: a countdown steps once a frame, so 360 frames of 2.5 s run the longest (5 min)
// out. A countdown run out and a completed stop both end the level, so the even levels run the
// countdown out first and the odd ones meet the stops first and run only part of it.
constexpr double kTailDt = 2.5;
constexpr int kShards = 4;  // per play scene, so ctest -j runs them side by side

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

// A read seen by the hook: which component's field, which list position (-1: none). The
// field's name is the literal its class reflects, one address per field.
struct Use {
  int component;  // index into Tracker::comps
  const char* field;
  long index;
  bool operator<(const Use& o) const {
    if (component != o.component) return component < o.component;
    if (field != o.field) return std::less<const char*>()(field, o.field);
    return index < o.index;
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

  std::set<Use> looks;    // reads that may find the field empty and go another way
  std::set<Use> empties;  // dereferences of an empty field
  std::set<Use> writes;   // the game gave the field a target of its own

  static void hook(const kb::Component* owner, const char* field, long i, kb::RefAccess a) {
    Tracker* t = current;
    if (!t || !t->tracking || !owner || !field) return;
    auto it = t->index.find(owner);
    if (it == t->index.end()) return;
    Use u{it->second, field, i};
    switch (a) {
      case kb::RefAccess::Look:
        t->looks.insert(u);
        break;
      case kb::RefAccess::Use:
        t->uses.insert(u);
        break;
      case kb::RefAccess::UseEmpty:
        t->uses.insert(u), t->empties.insert(u);
        break;
      case kb::RefAccess::Write:
        t->writes.insert(u);
        break;
    }
  }
};
Tracker* Tracker::current = nullptr;

struct RunResult {
  std::vector<Slot> slots;  // every reference field of the built scene (listing runs)
  std::set<Slot> used;      // the slots dereferenced during the run
  std::vector<std::string> stderrLines;
  bool emptied = false;          // the target was found and emptied
  bool metEmpty = false;         // the run dereferenced the emptied field while empty
  bool lookedOrWritten = false;  // it tested the field for empty or gave it a target itself
};

struct MissingRefs : ::testing::TestWithParam<std::tuple<std::string, int>> {
  kb::World world;
  Watchdog watchdog;
  std::vector<kb::ObjectId> buttons_;

  void SetUp() override {
    world.echoLog = false;
    world.contentDir = kb::findContentDir();
    world.setSceneList(kb::readSceneList(world.contentDir));
    kb::EngineAccess::setRefHook(&Tracker::hook);
  }
  void TearDown() override {
    world.unloadScene();
    world.sceneBuilt = nullptr;
    kb::EngineAccess::setRefHook(nullptr);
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
    bool hazard;
  };
  static const std::vector<Meeting>& meetings() {
    static const std::vector<Meeting> m = {
        {"pick", kb::ContactKind::Enter, false},    {"pickp", kb::ContactKind::Enter, false},
        {"pickall", kb::ContactKind::Enter, false}, {"drop", kb::ContactKind::Enter, false},
        {"dropp", kb::ContactKind::Enter, false},   {"dropall", kb::ContactKind::Enter, false},
        {"park", kb::ContactKind::Enter, false},    {"park", kb::ContactKind::Leave, false},
        {"text", kb::ContactKind::Enter, false},    {"hit", kb::ContactKind::Collide, true},
        {"hit", kb::ContactKind::Collide, true},    {"hit1", kb::ContactKind::Enter, true},
        {"car", kb::ContactKind::Enter, true},      {"car", kb::ContactKind::Collide, true},
    };
    return m;
  }

  // The volume the bus meets: the first live one with that tag, as the game would find it
  // (the levels not played are inactive, so this is one of the level's own or a shared one).
  kb::GameObject* volume(const std::string& tag) { return world.findWithTag(tag); }

  // The next button a player could press that has not been pressed yet, in scene order; one
  // that leaves the scene (a level start, a restart, home, next) only when mayLeave.
  kb::Button* nextButton(std::set<std::string>& pressed, bool mayLeave) {
    kb::Button* leaving = nullptr;
    for (kb::ObjectId id : buttons_) {
      kb::GameObject* o = world.resolve(id);
      if (!o || o->destroyed() || !o->activeInHierarchy()) continue;
      kb::Button* b = o->get<kb::Button>();
      if (!b || !b->enabled() || !b->interactable) continue;
      std::string path = o->path();
      if (pressed.count(path)) continue;
      bool leaves = false;
      for (const kb::Binding& x : b->onClick) {
        leaves |= x.op == kb::Binding::Op::Load;
        if (x.op == kb::Binding::Op::Call)
          for (const char* m : {".LevelSelection", ".Restart", ".Home", ".Next"})
            leaves |= x.target.find(m) != std::string::npos;
      }
      if (leaves) {
        if (!leaving) leaving = b;
        continue;
      }
      pressed.insert(path);
      return b;
    }
    if (!mayLeave || !leaving) return nullptr;
    pressed.insert(leaving->gameObject().path());
    return leaving;
  }

  // Where a play run's stretches start, in frames.
  struct Schedule {
    int tail, tailLen, stops, volumes, buttons, buttonsEnd, hazards, lastButtons;
    explicit Schedule(int level) {
      if (level % 2 == 0)  // countdown first
        *this = {80, 360, 440, 530, 0, 0, 540, 590};
      else
        *this = {340, 120, 80, 260, 280, 340, 460, 520};
    }
    double dt(int f) const { return f >= tail && f < tail + tailLen ? kTailDt : kFrameDt; }

   private:
    Schedule(int a, int b, int c, int d, int e, int g, int h, int i)
        : tail(a),
          tailLen(b),
          stops(c),
          volumes(d),
          buttons(e),
          buttonsEnd(g),
          hazards(h),
          lastButtons(i) {}
  };

  // A play run, by frame: after the 3 s opening the bus meets a volume of each stop tag (one
  // every half second); every volume that carries a game class meets the bus and the walkers;
  // the on-screen buttons are pressed; the long frames of the countdown come before or after
  // those; then the hazards strike and the buttons of the panels now up are pressed, the last
  // one leaving the level.
  void playStep(const Schedule& at, int f, size_t& next, std::set<std::string>& pressed) {
    const auto& plan = meetings();
    auto meet = [&](kb::ContactKind kind, kb::GameObject* a, kb::GameObject* b) {
      if (!a || !b || a == b || a->destroyed() || b->destroyed()) return;
      world.deliver(kb::Contact{kind, a->id(), b->id()});
      world.runStarts();
    };
    bool stops = f >= at.stops && f < at.volumes, hazards = f >= at.hazards;
    if ((stops || hazards) && f % 10 == 0 && next < plan.size() && plan[next].hazard == hazards) {
      const Meeting& m = plan[next++];
      meet(m.kind, world.findWithTag("bus"), volume(m.tag));
    }
    if (f == at.volumes || f == at.volumes + 5) {
      std::vector<kb::GameObject*> movers{world.findWithTag("bus")};
      for (const char* t : {"p1", "p2", "p3", "p4"}) movers.push_back(world.findWithTag(t));
      for (kb::GameObject* v : classVolumes())
        for (kb::GameObject* m : movers)
          meet(f == at.volumes ? kb::ContactKind::Enter : kb::ContactKind::Leave, m, v);
    }
    bool buttons = (f >= at.buttons && f < at.buttonsEnd) || f >= at.lastButtons;
    if (buttons && f % 2 == 0)
      if (kb::Button* b = nextButton(pressed, f >= kFrames - 2)) world.press(*b);
  }

  // Live trigger volumes in play that carry a game class (the stops' cubes, a traffic car's
  // sensor, a walker's arrival volume).
  std::vector<kb::GameObject*> classVolumes() {
    std::vector<kb::GameObject*> all, out;
    for (kb::GameObject* r : world.roots()) collect(r, all);
    for (kb::GameObject* o : all) {
      if (o->destroyed() || !o->activeInHierarchy() || o->tag() == "bus") continue;
      auto* box = o->get<kb::BoxCollider>();
      if (!box || !box->isTrigger) continue;
      for (auto& c : o->components())
        if (dynamic_cast<kb::Behaviour*>(c.get())) {
          out.push_back(o);
          break;
        }
    }
    return out;
  }

  RunResult run(const std::string& scene, int level, const Slot* target, bool list) {
    RunResult r;
    world.resetProcessState();
    world.setStore(kb::SqliteStore::inMemory());
    world.store()->setInt("color", level % 4);  // the liveries take turns over the levels
    if (int32_t* p = kb::World::processInt("levelnum")) *p = level;
    Tracker t;
    Tracker::current = &t;
    int builds = 0;
    world.sceneBuilt = [&](kb::World& w) {
      if (builds++ > 0) {  // the game moved on to another scene: its components are new
        t.tracking = false;
        return;
      }
      buttons_.clear();  // the scene's buttons, in scene order, for the presses
      std::vector<kb::GameObject*> all;
      for (kb::GameObject* o : w.roots()) collect(o, all);
      for (kb::GameObject* o : all)
        if (o->get<kb::Button>()) buttons_.push_back(o->id());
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
    size_t next = 0;
    std::set<std::string> pressed;
    const Schedule at(level);
    for (int f = 0; f < kFrames; ++f) {
      bool first = builds == 1;  // still in the scene under test
      if (isPlayScene(scene) && first) playStep(at, f, next, pressed);
      // Menus: after their 3 s cover, a button every 0.5 s; a level start comes last.
      if (!isPlayScene(scene) && first && f >= 80 && f % 10 == 0)
        if (kb::Button* b = nextButton(pressed, f >= 590)) world.press(*b);
      world.frame(isPlayScene(scene) ? at.dt(f) : kFrameDt);
    }
    r.stderrLines = lines(testing::internal::GetCapturedStderr());
    watchdog.disarm();
    auto slots = [&](const std::set<Use>& uses) {
      std::set<Slot> out;
      for (const Use& u : uses) {
        Slot s = t.comps[static_cast<size_t>(u.component)];
        s.field = u.field;
        s.index = u.index;
        out.insert(s);
      }
      return out;
    };
    r.used = slots(t.uses);
    if (target) {
      r.metEmpty = usedIn(slots(t.empties), *target);
      r.lookedOrWritten = usedIn(slots(t.looks), *target) || usedIn(slots(t.writes), *target);
    }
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
  // The slots to try. A list entry that some baseline used is tried on its own; of the entries
  // no flow uses, a list's first stands for the rest (they are read alike), beside the whole
  // list. The two play scenes are the same levels and classes under another light, so they
  // take the slots in turn.
  std::vector<const Slot*> chosen;
  const Slot* listOf = nullptr;  // the list whose first unused entry is taken
  for (const Slot& s : all) {
    if (s.index >= 0 && !usedOn.count(s)) {
      bool sameList = listOf && listOf->object == s.object && listOf->kind == s.kind &&
                      listOf->nth == s.nth && listOf->field == s.field;
      if (sameList) continue;
      listOf = &s;
    }
    chosen.push_back(&s);
  }
  const int sceneTurn = scene == "gameplay1" ? 1 : 0, turns = play ? 2 : 1;
  int k = 0, ran = 0, expected = 0, named = 0;
  for (size_t c = 0; c < chosen.size(); ++c) {
    const Slot& s = *chosen[c];
    if (static_cast<int>(c) % turns != sceneTurn) continue;
    if (k++ % shards != shard) continue;
    int level = levelOf(s.object);
    if (!play)
      level = 1;
    else if (level == 0) {
      auto it = usedOn.find(s);
      level = it == usedOn.end() ? 1 + k % levels
                                 : it->second[static_cast<size_t>(k) % it->second.size()];
    }
    SCOPED_TRACE(scene + " level " + std::to_string(level) + ", emptied " + s.describe());
    RunResult r = run(scene, level, &s, false);
    // The game reads straight: a field its baseline dereferenced is dereferenced again once
    // emptied, unless the code tests it for empty first (and so may go another way) or fills
    // it itself, or asks a list's size before taking a position (a whole list emptied).
    const bool mustName = s.index != Slot::kWholeList && !r.lookedOrWritten &&
                          usedIn(base[static_cast<size_t>(level)].used, s);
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
    if (mustName || r.metEmpty) {
      ++expected;
      EXPECT_TRUE(namedHere) << (r.metEmpty ? "the run met the emptied field"
                                            : "the baseline used the field")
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
