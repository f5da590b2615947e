#include "app/scenario.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/runtime.h"
#include "engine/backends.h"
#include "engine/physics.h"
#include "engine/scene_loader.h"
#include "engine/store.h"
#include "engine/world.h"
#include "platform/pathfollower.h"
#include "platform/reflect.h"
#include "platform/vehicle.h"

namespace kb {

// Ordered: a "scenes" map is the scene list in written order, and the keys of a step run as
// written.
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Reads what one named reference field of a behaviour holds.
class FieldReader : public Reflect {
 public:
  FieldReader(std::string name, long index) : name_(std::move(name)), index_(index) {}
  bool found = false;
  bool outOfRange = false;
  Target target;
  void field(const char*, bool&) override {}
  void field(const char*, int32_t&) override {}
  void field(const char*, float&) override {}
  void field(const char*, std::string&) override {}
  void field(const char*, Vec3&) override {}
  void field(const char*, Color&) override {}
  void field(const char*, float (&)[2]) override {}
  void field(const char*, std::vector<Binding>&) override {}
  void field(const char*, std::vector<Vec3>&) override {}
  void field(const char*, std::vector<std::string>&) override {}
  using Reflect::field;
  void method(const char*, std::function<void()>) override {}
  void method(const char*, std::function<void(int)>) override {}

 protected:
  void refField(const char* n, const RefSetter&, const std::function<Target()>& get) override {
    if (name_ != n || index_ >= 0) return;
    found = true;
    target = get();
  }
  void listField(const char* n, const std::function<void(size_t)>&,
                 const std::function<bool(size_t, GameObject*)>&,
                 const std::function<size_t()>& size,
                 const std::function<Target(size_t)>& get) override {
    if (name_ != n || index_ < 0) return;
    found = true;
    if (static_cast<size_t>(index_) >= size())
      outOfRange = true;
    else
      target = get(static_cast<size_t>(index_));
  }
  void recordList(const char*, const std::function<void(size_t)>&,
                  const std::function<Record&(size_t)>&) override {}

 private:
  std::string name_;
  long index_;
};

std::string show(const json& j) {
  return j.dump();
}

bool near(double a, double b, double tol) {
  return std::fabs(a - b) <= tol;
}

bool globMatch(const std::string& pat, const std::string& s) {
  size_t p = 0, i = 0, star = std::string::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == s[i]) {
      ++p;
      ++i;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = i;
    } else if (star != std::string::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

struct Runner {
  World& world;
  std::string file;
  std::string dir;  // the scenario file's directory
  std::string tmp;  // the scenario's own current directory
  double frameDt = 1.0 / 60.0;
  size_t playedMark = 0;
  bool ownPhysics = false;  // the scenario installed a physics back end: removed at its end
  ScenarioResult result;
  int step = 0;

  void fail(const std::string& key, const std::string& expected, const std::string& found) {
    std::ostringstream m;
    m << "FAIL " << file << ": step " << step << ": " << key << ": expected " << expected
      << ", found " << found;
    result.failures.push_back(m.str());
    result.passed = false;
  }

  HeadlessAds* ads() { return dynamic_cast<HeadlessAds*>(world.ads()); }

  void applyState(const json& s, bool initial) {
    for (auto it = s.begin(); it != s.end(); ++it) {
      const std::string& k = it.key();
      const json& v = *it;
      if (k == "store") {
        for (auto e = v.begin(); e != v.end(); ++e) {
          if (e->is_string())
            world.store()->setString(e.key(), e->get<std::string>());
          else if (e->is_number_integer())
            world.store()->setInt(e.key(), e->get<int32_t>());
          else
            fail("store." + e.key(), "a text or a whole number", show(*e));
        }
      } else if (k == "levelnum") {
        if (int32_t* p = World::processInt("levelnum"))
          *p = v.get<int32_t>();
        else
          fail("levelnum", "a game that keeps a current level number", "none");
      } else if (k == "ads") {
        std::string a = v.get<std::string>();
        if (a != "ready" && a != "none") fail("ads", "\"ready\" or \"none\"", show(v));
        if (auto* h = ads()) h->ready = a == "ready";
      } else if (k == "frame") {
        frameDt = v.get<double>();
      } else if (k == "timeScale") {
        world.setTimeScale(v.get<float>());
      } else if (k == "volume") {
        world.setMasterVolume(v.get<float>());
      } else if (k == "physics") {
        std::string p = v.is_string() ? v.get<std::string>() : "";
        if (p == "bullet")
          world.setPhysics(std::make_unique<BulletPhysics>());
        else if (p == "none")
          world.setPhysics(nullptr);
        else
          fail("physics", "\"bullet\" or \"none\"", show(v));
        ownPhysics = true;
      } else if (initial && (k == "steps" || k == "scenes" || k == "comment")) {
      } else {
        fail(k, "a state key (store, levelnum, ads, frame, timeScale, volume, physics)",
             "\"" + k + "\"");
      }
    }
  }

  void frames(long n) {
    for (long i = 0; i < n; ++i) world.frame(frameDt);
  }

  RefTarget ref(const json& r, const std::string& key) {
    if (!r.is_string()) {
      fail(key, "a REF text", show(r));
      return {};
    }
    RefTarget t = findRef(world, r.get<std::string>());
    if (!t.object)
      fail(key, "a REF that names something", "\"" + r.get<std::string>() + "\": " + t.error);
    return t;
  }

  template <class T>
  T* comp(const RefTarget& t) {
    if (t.component)
      if (auto* c = dynamic_cast<T*>(t.component)) return c;
    return t.object ? t.object->get<T>() : nullptr;
  }

  void contact(ContactKind kind, const json& v, const std::string& key) {
    if (!v.is_object() || !v.contains("object") || !v.contains("other")) {
      fail(key, "{\"object\": REF, \"other\": REF}", show(v));
      return;
    }
    RefTarget a = ref(v["object"], key + ".object"), b = ref(v["other"], key + ".other");
    if (!a.object || !b.object || !touches(*a.object) || !touches(*b.object)) return;
    world.deliver(Contact{kind, a.object->id(), b.object->id()});
    // Physics runs inside a frame, just before the starts pass: a behaviour that a contact
    // enabled starts on the same game clock as the contact.
    world.runStarts();
  }

  // Whether physics would report contacts of this object: not once it is destroyed or out of
  // the scene, nor when every collider it carries is switched off. An object without any
  // collider still takes contacts, so fixtures need not give every object one.
  static bool touches(const GameObject& o) {
    if (o.destroyed() || !o.activeInHierarchy()) return false;
    bool any = false;
    for (int n = 0; const BoxCollider* c = o.get<BoxCollider>(n); ++n) {
      if (c->enabled()) return true;
      any = true;
    }
    return !any;
  }

  void expect(const json& e);
  void run(const json& s);
};

void Runner::expect(const json& e) {
  for (auto it = e.begin(); it != e.end(); ++it) {
    const std::string& k = it.key();
    const json& v = *it;
    auto perRef = [&](auto&& check) {
      for (auto r = v.begin(); r != v.end(); ++r) {
        std::string label = k + " " + r.key();
        RefTarget t = findRef(world, r.key());
        check(t, *r, label);
      }
    };
    if (k == "active") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        if (!t.object) return fail(label, show(want), "no such object (" + t.error + ")");
        if (t.object->activeSelf() != want.get<bool>())
          fail(label, show(want), t.object->activeSelf() ? "true" : "false");
      });
    } else if (k == "exists") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        bool exists = t.object && !t.object->destroyed();
        if (exists != want.get<bool>()) fail(label, show(want), exists ? "true" : "false");
      });
    } else if (k == "enabled") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        Component* c = t.component;
        if (!c) return fail(label, show(want), "no component (" + t.error + ")");
        bool en;
        if (auto* b = dynamic_cast<Behaviour*>(c))
          en = b->enabled();
        else if (auto* tg = dynamic_cast<Toggle*>(c))
          en = tg->enabled();
        else
          return fail(label, show(want), "a component that cannot be switched off");
        if (en != want.get<bool>()) fail(label, show(want), en ? "true" : "false");
      });
    } else if (k == "usable") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        Button* b = comp<Button>(t);
        if (!b) return fail(label, show(want), "no button (" + t.error + ")");
        if (b->interactable != want.get<bool>())
          fail(label, show(want), b->interactable ? "true" : "false");
      });
    } else if (k == "text") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        Text* x = comp<Text>(t);
        if (!x) return fail(label, show(want), "no text label (" + t.error + ")");
        if (x->text != want.get<std::string>()) fail(label, show(want), show(x->text));
      });
    } else if (k == "position" || k == "rotation") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        if (!t.object) return fail(label, show(want), "no such object (" + t.error + ")");
        Vec3 got = k == "position" ? t.object->transform().position()
                                   : t.object->transform().eulerAngles();
        Vec3 w{want[0].get<float>(), want[1].get<float>(), want[2].get<float>()};
        if (!near(got.x, w.x, 1e-3) || !near(got.y, w.y, 1e-3) || !near(got.z, w.z, 1e-3))
          fail(label, show(want), show(json::array({got.x, got.y, got.z})));
      });
    } else if (k == "flags") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        Animator* a = comp<Animator>(t);
        if (!a) return fail(label, show(want), "no animator (" + t.error + ")");
        for (auto f = want.begin(); f != want.end(); ++f)
          if (a->GetBool(f.key()) != f->get<bool>())
            fail(label + " " + f.key(), show(*f), a->GetBool(f.key()) ? "true" : "false");
      });
    } else if (k == "kinematic") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        RigidBody* rb = comp<RigidBody>(t);
        if (!rb) return fail(label, show(want), "no rigid body (" + t.error + ")");
        if (rb->isKinematic != want.get<bool>())
          fail(label, show(want), rb->isKinematic ? "true" : "false");
      });
    } else if (k == "vehicle") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        VehicleController* vc = comp<VehicleController>(t);
        if (!vc) return fail(label, show(want), "no vehicle controller (" + t.error + ")");
        if (want.contains("wheel") && vc->steeringWheel() != want["wheel"].get<bool>())
          fail(label + " wheel", show(want["wheel"]), vc->steeringWheel() ? "true" : "false");
        if (want.contains("enabled") && vc->enabled() != want["enabled"].get<bool>())
          fail(label + " enabled", show(want["enabled"]), vc->enabled() ? "true" : "false");
      });
    } else if (k == "follower") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        if (!t.object) return fail(label, show(want), "no such object (" + t.error + ")");
        for (auto r = want.begin(); r != want.end(); ++r) {
          PathFollower::Role role = r.key() == "boarding"    ? PathFollower::Role::Boarding
                                    : r.key() == "alighting" ? PathFollower::Role::Alighting
                                                             : PathFollower::Role::Traffic;
          PathFollower* f = PathFollower::find(*t.object, role);
          if (!f) {
            fail(label + " " + r.key(), show(*r), "no follower of that role");
            continue;
          }
          auto cmp = [&](const char* name, bool got) {
            if (r->contains(name) && (*r)[name].get<bool>() != got)
              fail(label + " " + r.key() + "." + name, show((*r)[name]), got ? "true" : "false");
          };
          cmp("enabled", f->enabled());
          cmp("backwards", f->backwards);
          cmp("moveToPath", f->moveToPath);
          cmp("startOnEnable", f->startOnEnable);
          cmp("paused", f->paused);
          cmp("running", f->running);
          if (r->contains("startPoint") && (*r)["startPoint"].get<int>() != f->startPoint)
            fail(label + " " + r.key() + ".startPoint", show((*r)["startPoint"]),
                 std::to_string(f->startPoint));
        }
      });
    } else if (k == "timeScale" || k == "volume") {
      double got = k == "timeScale" ? world.timeScale() : world.masterVolume();
      double want = v.get<double>();
      if (!near(got, want, std::max(1e-9, std::fabs(want) * 1e-5))) fail(k, show(v), show(got));
    } else if (k == "scene") {
      if (world.sceneName() != v.get<std::string>()) fail(k, show(v), show(world.sceneName()));
    } else if (k == "levelnum") {
      int32_t* p = World::processInt("levelnum");
      int32_t got = p ? *p : 0;
      if (got != v.get<int32_t>()) fail(k, show(v), std::to_string(got));
    } else if (k == "store") {
      for (auto s = v.begin(); s != v.end(); ++s) {
        auto str = world.store()->getString(s.key());
        auto num = world.store()->getInt(s.key());
        json got = str ? json(*str) : num ? json(*num) : json(nullptr);
        if (got != *s) fail("store " + s.key(), show(*s), show(got));
      }
    } else if (k == "log") {
      json got = world.logLines();
      if (got != v) fail(k, show(v), show(got));
    } else if (k == "played") {
      json got = json::array();
      auto& played = world.played();
      for (size_t i = playedMark; i < played.size(); ++i) got.push_back(played[i].path);
      json want = json::array();
      bool named = true;
      for (auto& r : v) {
        RefTarget t = findRef(world, r.get<std::string>());
        if (!t.object) {
          fail(k, "a REF that names something", show(r) + ": " + t.error);
          named = false;
        }
        SoundSource* s = t.object ? comp<SoundSource>(t) : nullptr;
        want.push_back(s ? s->gameObject().path() + "#SoundSource" : r.get<std::string>());
      }
      if (named && got != want) fail(k, show(want), show(got));
    } else if (k == "ads") {
      HeadlessAds* a = ads();
      if (!a) {
        fail(k, show(v), "an advertising service that is not the headless one");
        continue;
      }
      if (v.contains("requested") && v["requested"].get<int>() != a->requested)
        fail("ads requested", show(v["requested"]), std::to_string(a->requested));
      if (v.contains("shown") && v["shown"].get<int>() != a->shown)
        fail("ads shown", show(v["shown"]), std::to_string(a->shown));
      if (v.contains("initialized") && v["initialized"].get<bool>() != a->initialized)
        fail("ads initialized", show(v["initialized"]), a->initialized ? "true" : "false");
      if (v.contains("gameId") && v["gameId"].get<std::string>() != a->gameId)
        fail("ads gameId", show(v["gameId"]), show(a->gameId));
      if (v.contains("testMode") && v["testMode"].get<bool>() != a->testMode)
        fail("ads testMode", show(v["testMode"]), a->testMode ? "true" : "false");
    } else if (k == "urls") {
      json got = world.device()->urls;
      if (got != v) fail(k, show(v), show(got));
    } else if (k == "screenshots") {
      const auto& written = world.capture()->written;
      bool ok = written.size() == v.size();
      for (size_t i = 0; ok && i < written.size(); ++i) {
        std::string pat = v[i].get<std::string>();
        for (size_t p; (p = pat.find("{cwd}")) != std::string::npos;) pat.replace(p, 5, tmp);
        ok = globMatch(pat, written[i]) && fs::exists(written[i]);
      }
      if (!ok) fail(k, show(v), show(json(written)));
    } else if (k == "vibrations") {
      if (world.device()->vibrations != v.get<int>())
        fail(k, show(v), std::to_string(world.device()->vibrations));
    } else if (k == "comment") {
    } else {
      fail(k, "an expectation key", "\"" + k + "\"");
    }
  }
  playedMark = world.played().size();
}

void Runner::run(const json& s) {
  if (!s.is_object() || s.empty()) return fail("step", "a step object", show(s));
  for (auto it = s.begin(); it != s.end(); ++it) {
    const std::string& k = it.key();
    const json& v = *it;
    if (k == "comment") continue;
    if (k == "load") {
      std::string target = v.get<std::string>();
      std::string name;
      bool inList = false;
      for (auto& e : world.sceneList()) inList |= e.name == target;
      try {
        world.loadSceneNow(inList ? target : (fs::path(dir) / target).string());
      } catch (const std::exception& e) {
        fail("load", "a scene that loads", e.what());
      }
    } else if (k == "wait") {
      frames(std::lround(v.get<double>() / frameDt));
    } else if (k == "frames") {
      frames(v.get<long>());
    } else if (k == "press" || k == "down" || k == "up") {
      RefTarget t = ref(v, k);
      Button* b = comp<Button>(t);
      if (t.object && !b) fail(k, "a button", "\"" + v.get<std::string>() + "\" without one");
      if (b) {
        if (k == "press")
          world.press(*b);
        else if (k == "down")
          world.pressDown(*b);
        else
          world.pressUp(*b);
      }
    } else if (k == "call") {
      GameObject* o = nullptr;
      if (v.contains("object")) {
        o = ref(v["object"], "call.object").object;
        if (!o) continue;  // said so; calling on no object would reach another one
      }
      std::string op = v.value("op", "");
      bool hasArg = v.contains("arg");
      if (!world.callOperation(op, o, hasArg, hasArg ? v["arg"].get<int>() : 0))
        fail("call", "an operation of a behaviour in the scene", show(op));
    } else if (k == "enter") {
      contact(ContactKind::Enter, v, k);
    } else if (k == "leave") {
      contact(ContactKind::Leave, v, k);
    } else if (k == "collide") {
      contact(ContactKind::Collide, v, k);
    } else if (k == "pointer") {
      if (v.is_string() && v.get<std::string>() == "up")
        world.pointerUp();
      else if (v.is_array() && v.size() == 2)
        world.pointerDown(v[0].get<float>(), v[1].get<float>());
      else
        fail("pointer", "[x, y] or \"up\"", show(v));
    } else if (k == "move") {
      world.pointerMove(v[0].get<float>(), v[1].get<float>());
    } else if (k == "set") {
      applyState(v, false);
    } else if (k == "expect") {
      expect(v);
    } else {
      fail(k,
           "a step (load, wait, frames, press, down, up, call, enter, leave, collide, "
           "pointer, move, set, expect)",
           "\"" + k + "\"");
    }
  }
}

}  // namespace

RefTarget findRef(World& world, const std::string& ref) {
  RefTarget t;
  if (ref.empty()) {
    t.error = "empty";
    return t;
  }
  if (ref[0] == '#') {
    t.object = world.findWithTag(ref.substr(1));
    if (!t.object) t.error = "no active object with that tag";
    return t;
  }
  size_t hash = ref.find('#');
  if (hash != std::string::npos) {
    std::string kind = ref.substr(hash + 1);
    int n = 0;
    if (size_t colon = kind.find(':'); colon != std::string::npos) {
      n = std::atoi(kind.c_str() + colon + 1);
      kind.resize(colon);
    }
    t.object = world.findPath(ref.substr(0, hash));
    if (!t.object) {
      t.error = "no object at that path";
      return t;
    }
    t.component = t.object->componentOfKind(kind, n);
    // A REF whose component is missing names nothing: never the object's other components.
    if (!t.component) {
      t.object = nullptr;
      t.error = n == 0
                    ? "the object has no " + kind
                    : "the object has no " + kind + ":" + std::to_string(n) + " (counting from 0)";
    }
    return t;
  }
  if (GameObject* o = world.findPath(ref)) {
    t.object = o;
    return t;
  }
  size_t dot = ref.find('.');
  std::string cls = ref.substr(0, dot);
  Behaviour* b = world.firstBehaviour(cls);
  if (!b) {
    t.error = "no object at that path and no behaviour " + cls + " in the scene";
    return t;
  }
  if (dot == std::string::npos) {
    t.object = &b->gameObject();
    t.component = b;
    return t;
  }
  std::string field = ref.substr(dot + 1);
  long index = -1;
  size_t br = field.find('[');
  if (br != std::string::npos) {
    index = std::atol(field.c_str() + br + 1);
    field.resize(br);
    if (index < 0) {
      t.error = "the list " + field + " has no entry " + std::to_string(index);
      return t;
    }
  }
  FieldReader reader(field, index);
  b->reflect(reader);
  if (!reader.found)
    t.error = cls + " has no " + (index >= 0 ? "list field " : "reference field ") + field;
  else if (reader.outOfRange)
    t.error = "the list " + field + " has no entry " + std::to_string(index);
  else if (!reader.target.object)
    t.error = cls + "." + field + " is empty";
  t.object = reader.target.object;
  t.component = reader.target.component;
  return t;
}

ScenarioResult runScenario(World& world, const std::string& file) {
  Runner r{world, file, fs::absolute(file).parent_path().string(), ""};
  json j;
  try {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot open the file");
    j = json::parse(in);
  } catch (const std::exception& e) {
    r.fail("file", "a scenario in JSON", e.what());
    return r.result;
  }
  // Checked before anything changes: the scene list is read outside the steps' error handling.
  if (j.is_object() && j.contains("scenes")) {
    const json& s = j["scenes"];
    bool ok = s.is_object() || s.is_array();
    for (auto it = s.begin(); ok && it != s.end(); ++it) ok = it->is_string();
    if (!ok) {
      r.fail("scenes", "a map of scene names to files, or a list of files", show(s));
      return r.result;
    }
  }
  // As a new process would start: fresh game state, a fresh store, its own directory.
  world.unloadScene();
  world.resetProcessState();
  char tmpl[] = "/tmp/kerbside-scenario-XXXXXX";
  r.tmp = mkdtemp(tmpl) ? tmpl : "/tmp";
  std::error_code ec;
  fs::path before = fs::current_path(ec);
  fs::current_path(r.tmp, ec);
  world.setStore(SqliteStore::open(r.tmp + "/store.sqlite", nullptr));

  std::vector<SceneEntry> list = readSceneList(world.contentDir);
  if (j.contains("scenes")) {
    list.clear();
    const json& s = j["scenes"];
    for (auto it = s.begin(); it != s.end(); ++it) {
      // {"name": "file", ...} in order, or ["file", ...] named by each file's "name".
      std::string path = s.is_object() ? it->get<std::string>() : it->get<std::string>();
      std::string abs = (fs::path(r.dir) / path).string();
      std::string name = s.is_object() ? it.key() : fs::path(path).stem().string();
      if (!s.is_object()) {
        std::ifstream in(abs);
        try {
          json sj = json::parse(in);
          if (sj.contains("name")) name = sj["name"].get<std::string>();
        } catch (...) {
        }
      }
      list.push_back({name, abs});
    }
  }
  world.setSceneList(list);
  try {
    r.applyState(j, true);
    if (!j.contains("steps") || !j["steps"].is_array()) {
      r.fail("steps", "a list of steps", j.contains("steps") ? show(j["steps"]) : "nothing");
    } else {
      for (const json& s : j["steps"]) {
        ++r.step;
        r.run(s);
      }
    }
  } catch (const std::exception& e) {
    r.fail("step", "a well-formed step", e.what());
  }
  world.unloadScene();
  if (r.ownPhysics) world.setPhysics(nullptr);
  world.setStore(SqliteStore::inMemory());
  fs::current_path(before, ec);
  fs::remove_all(r.tmp, ec);
  return r.result;
}

int runScenarios(World& world, const std::vector<std::string>& files) {
  int passed = 0, failed = 0;
  for (const std::string& f : files) {
    ScenarioResult res = runScenario(world, f);
    if (res.passed) {
      ++passed;
    } else {
      ++failed;
      for (auto& line : res.failures) std::cout << line << "\n";
    }
  }
  std::cout << passed << " passed, " << failed << " failed" << std::endl;
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace kb
