/*
 * Plays scripted scenarios, JSON objects of starting state and steps, against a World and gathers
 * one FAIL line for each thing that went wrong. The text passes from runScenario to
 * runScenarioText, which parses it and repeats it for "each", and then to runParsed, which resets
 * the world, applies the top-level state and hands the steps one by one to Runner::run. Objects
 * are named by REF texts that findRef resolves. Runner::fail records a failure and lets the run go
 * on, while a thrown Malformed ends the steps of that run. A run changes the current directory of
 * the process as well as the world's store and scene list, so runs must follow one another and not
 * overlap.
 */
#include "app/scenario.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/autopilot.h"
#include "app/runtime.h"
#include "engine/backends.h"
#include "engine/physics.h"
#include "engine/scene_loader.h"
#include "engine/store.h"
#include "engine/textfile.h"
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
  // A negative index asks for a single reference field, any other index for that entry of a list
  // field. A field of the right name but the other kind leaves found false, so findRef can say
  // which kind was missing.
  FieldReader(std::string name, long index) : name_(std::move(name)), index_(index) {}
  bool found = false;
  bool outOfRange = false;
  Target target;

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
    // index_ is not negative here, so the cast keeps its value. get is called only for an entry
    // that exists: index 2 in a list of 2 sets outOfRange instead.
    if (static_cast<size_t>(index_) >= size())
      outOfRange = true;
    else
      target = get(static_cast<size_t>(index_));
  }

 private:
  std::string name_;
  long index_;
};

// Texts come out in quotes, so that a failure line shows "5" and 5 as different values.
std::string show(const json& j) {
  return j.dump();
}

// A difference of exactly tol still counts as near. With a NaN on either side the comparison is
// false, so the expectation fails.
bool near(double a, double b, double tol) {
  return std::fabs(a - b) <= tol;
}

// Matches without recursion: a '*' first takes nothing, and on a later mismatch the loop returns
// to the latest '*' and lets it take one character more. With "a*b" against "acbb" the star grows
// over "c" and then "cb" until the final b ends both texts. The whole of s must match, not a part
// of it.
bool globMatch(const std::string& pat, const std::string& s) {
  size_t p = 0, i = 0, star = std::string::npos, mark = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == s[i]) {
      ++p;
      ++i;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      // The first character the star has not taken; each retry moves it on by one, which is what
      // makes the loop end.
      mark = i;
    } else if (star != std::string::npos) {
      p = star + 1;
      i = ++mark;
    } else {
      // A mismatch with no star to widen cannot be mended by a later character.
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  // The stars left at the end match nothing; any other pattern character left over means that s
  // was too short.
  return p == pat.size();
}

// A value of the wrong shape: the scenario stops with one line naming the key, what it takes
// and what was there. Checked before use, so that no value reaches a conversion it overflows.
struct Malformed {
  // An empty key marks a failure that was already recorded: runParsed then stops the steps without
  // adding another line.
  std::string key, expected, found;
};

// Runs of one scenario file a top-level "each" may ask for.
constexpr size_t kMaxEach = 8;

// Fingers a step may name ("id"): as many as a hand pair has.
constexpr long kMaxFingers = 10;

// Being noreturn lets asWhole end with a call to this instead of a return.
[[noreturn]] void malformed(const std::string& key, const std::string& expected, const json& v) {
  throw Malformed{key, expected, show(v)};
}

bool asBool(const json& v, const std::string& key) {
  if (!v.is_boolean()) malformed(key, "true or false", v);
  return v.get<bool>();
}

std::string asText(const json& v, const std::string& key) {
  if (!v.is_string()) malformed(key, "a text", v);
  return v.get<std::string>();
}

// A whole number in [lo, hi]; 3.0 counts, 3.5 does not.
long asWhole(const json& v, const std::string& key, long lo, long hi) {
  // hi must not be negative, since the unsigned comparison below casts it to uint64_t, where -1
  // would become the largest value and let everything through.
  std::string expected = "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
  if (v.is_number_integer()) {
    // The two integer forms of the JSON library are compared each in its own type.
    // 18446744073709551615 is held unsigned and is too large for any hi; read as int64_t it would
    // turn into -1 and could pass. A lower bound of zero or less needs no test for an unsigned
    // value.
    bool ok = v.is_number_unsigned()
                  ? v.get<uint64_t>() <= static_cast<uint64_t>(hi) &&
                        (lo <= 0 || v.get<uint64_t>() >= static_cast<uint64_t>(lo))
                  : v.get<int64_t>() >= lo && v.get<int64_t>() <= hi;
    if (!ok) malformed(key, expected, v);
    // Both bounds are long values and have been checked, so the conversion loses nothing.
    return static_cast<long>(v.get<int64_t>());
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Compared as doubles first: the conversion is defined only within range (and a long
    // bound such as LONG_MAX rounds up to 2^63 as a double, itself out of range).
    if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi) && std::fabs(d) < 9e18) ||
        d != std::floor(d))
      malformed(key, expected, v);
    return static_cast<long>(d);
  }
  malformed(key, expected, v);
}

// The full int32_t range is accepted; 2147483648 is malformed instead of wrapping to a negative
// number.
int32_t asInt(const json& v, const std::string& key) {
  return static_cast<int32_t>(asWhole(v, key, INT32_MIN, INT32_MAX));
}

// A finite number in [lo, hi].
double asNumber(const json& v, const std::string& key, double lo, double hi,
                const std::string& expected) {
  if (!v.is_number()) malformed(key, expected, v);
  double d = v.get<double>();
  // Written as a negated "inside" test so that a NaN, for which both comparisons are false, is
  // refused too.
  if (!(d >= lo && d <= hi)) malformed(key, expected, v);
  return d;
}

// Screen and world coordinates: any finite float.
float asCoordinate(const json& v, const std::string& key) {
  // The bounds lie just inside the largest float, about 3.4e38, so the narrowing is defined; 1e39
  // stops the scenario here instead of reaching the cast.
  return static_cast<float>(asNumber(v, key, -3.0e38, 3.0e38, "a number"));
}

// Returns v itself and not a copy. Loops rely on this when they take begin() from the result and
// end() from the value they passed in: both iterators must belong to one object.
const json& asObject(const json& v, const std::string& key, const std::string& expected) {
  if (!v.is_object()) malformed(key, expected, v);
  return v;
}

const json& asList(const json& v, const std::string& key, const std::string& expected) {
  if (!v.is_array()) malformed(key, expected, v);
  return v;
}

// State of one run, made anew for each text of "each". It is built by listing world, file, dir,
// tmp and limits in braces, so these five must stay first and in this order.
struct Runner {
  World& world;
  std::string file;
  std::string dir;  // the scenario file's directory
  std::string tmp;  // the scenario's own current directory
  ScenarioLimits limits;
  // Counts against limits.maxTotalFrames; runScenarioText also reads it afterwards to reduce what
  // the next run of the same file may use.
  long framesRun = 0;
  long loads = 0;
  // Game seconds per frame, changed by the "frame" key. "wait" and "drive" divide by it, so the
  // same number of seconds gives more frames when it is smaller.
  double frameDt = 1.0 / 60.0;
  // Index into world.played() of the first sound that the next "expect" looks at.
  size_t playedMark = 0;
  bool ownPhysics = false;  // the scenario installed a physics back end: removed at its end
  ScenarioResult result;
  // Stays 0 while the scene list and the starting state are applied, so the first entry of "steps"
  // is reported as step 1.
  int step = 0;

  // For a mismatch after which the remaining keys and steps still make sense. It only records, so
  // the caller must itself skip whatever depended on the failed value.
  void fail(const std::string& key, const std::string& expected, const std::string& found) {
    std::ostringstream m;
    m << "FAIL " << file << ": step " << step << ": " << key << ": expected " << expected
      << ", found " << found;
    // One line each, whatever control characters the file's keys hold.
    result.failures.push_back(SceneError::printable(m.str()));
    result.passed = false;
  }

  // Null when the world has another advertising service or none: the "ads" state key then changes
  // nothing, while the "ads" expectation reports a failure.
  HeadlessAds* ads() { return dynamic_cast<HeadlessAds*>(world.ads()); }

  // Serves both the top level of a scenario (initial true) and a "set" step (initial false). Keys
  // that other code reads, such as "steps" and "scenes", are passed over only at the top level;
  // inside "set" they are reported as unknown. The keys take effect in written order, and an
  // unknown one does not hold back those after it.
  void applyState(const json& s, bool initial) {
    for (auto it = s.begin(); it != s.end(); ++it) {
      const std::string& k = it.key();
      const json& v = *it;
      if (k == "store") {
        for (auto e = asObject(v, k, "{KEY: text or whole number}").begin(); e != v.end(); ++e) {
          if (e->is_string())
            world.store()->setString(e.key(), e->get<std::string>());
          else if (e->is_number_integer())
            world.store()->setInt(e.key(), asInt(*e, "store." + e.key()));
          else
            fail("store." + e.key(), "a text or a whole number", show(*e));
        }
      } else if (k == "levelnum") {
        // The pointer leads to the game's own number, so the write takes effect directly; it is
        // null when the game keeps no such number.
        if (int32_t* p = World::processInt("levelnum"))
          *p = asInt(v, k);
        else
          fail("levelnum", "a game that keeps a current level number", "none");
      } else if (k == "ads") {
        std::string a = asText(v, k);
        if (a != "ready" && a != "none") fail("ads", "\"ready\" or \"none\"", show(v));
        if (auto* h = ads()) h->ready = a == "ready";
      } else if (k == "frame") {
        // A frame of zero would divide "wait" by zero.
        frameDt = asNumber(v, k, 1e-6, 3600, "seconds per frame from 0.000001 to 3600");
      } else if (k == "timeScale") {
        world.setTimeScale(static_cast<float>(asNumber(v, k, 0, 100, "a number from 0 to 100")));
      } else if (k == "volume") {
        world.setMasterVolume(static_cast<float>(asNumber(v, k, 0, 1, "a number from 0 to 1")));
      } else if (k == "physics") {
        // A value that is not a text is reported by the failure below and the scenario goes on,
        // whereas asText would have stopped it.
        std::string p = v.is_string() ? v.get<std::string>() : "";
        if (p == "bullet")
          world.setPhysics(std::make_unique<BulletPhysics>());
        else if (p == "none")
          world.setPhysics(nullptr);
        else
          fail("physics", "\"bullet\" or \"none\"", show(v));
        ownPhysics = true;
      } else if (initial && (k == "steps" || k == "scenes" || k == "comment" || k == "each")) {
      } else {
        fail(k, "a state key (store, levelnum, ads, frame, timeScale, volume, physics)",
             "\"" + k + "\"");
      }
    }
  }

  // Runs n frames; n is checked against the limits by the caller.
  void frames(long n) {
    // Compared by subtraction, because framesRun + n could overflow. With a total of 100, 90
    // frames run and 20 asked for, 90 > 80 holds: skipPastTotal cuts n to 10, and the test after
    // it, 90 > 90, then lets the step through. Without skipPastTotal the step throws before
    // running a single frame.
    if (framesRun > limits.maxTotalFrames - n && limits.skipPastTotal)
      n = limits.maxTotalFrames - framesRun;
    if (framesRun > limits.maxTotalFrames - n)
      throw Malformed{"frames",
                      "at most " + std::to_string(limits.maxTotalFrames) + " frames in all",
                      std::to_string(framesRun) + " run and " + std::to_string(n) + " more"};
    // Counted before the loop, so frames stay charged to the budget even if one of them throws.
    framesRun += n;
    for (long i = 0; i < n; ++i) {
      // The driver acts before the frame that is to be driven with its input.
      if (pilot) pilot->update();
      world.frame(frameDt);
    }
  }
  Autopilot* pilot = nullptr;         // at the wheel during a "drive" step
  std::unique_ptr<Autopilot> driver;  // of the loaded scene

  // Resolves a REF given as a step's value. A failure is already recorded when the result has no
  // object, so callers test the object and leave quietly without a second message.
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

  // Prefers the component the REF names if it is a T, and otherwise looks for a T on the same
  // object. A REF to a text label thus still finds a button beside it on that object. Null when
  // neither gives one.
  template <class T>
  T* comp(const RefTarget& t) {
    if (t.component)
      if (auto* c = dynamic_cast<T*>(t.component)) return c;
    return t.object ? t.object->get<T>() : nullptr;
  }

  void contact(ContactKind kind, const json& v, const std::string& key) {
    if (!v.is_object() || !v.contains("object") || !v.contains("other") || v.size() != 2) {
      fail(key, "{\"object\": REF, \"other\": REF}", show(v));
      return;
    }
    // Both REFs are resolved before either is tested, so one step can report two bad names.
    RefTarget a = ref(v["object"], key + ".object"), b = ref(v["other"], key + ".other");
    // A contact that physics would not report is dropped without a failure, so a scenario can
    // check that nothing happens when, for instance, the collider is off.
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
    // Asks for the colliders by number until there are no more; one that is switched on is enough.
    for (int n = 0; const BoxCollider* c = o.get<BoxCollider>(n); ++n) {
      if (c->enabled()) return true;
      any = true;
    }
    return !any;
  }

  // "scenes": {"name": "file", ...} in order, or ["file", ...] named by each file's "name".
  std::vector<SceneEntry> sceneList(const json& s) {
    const char* expected = "{NAME: FILE, ...} or [FILE, ...]";
    // This and asText throw Malformed, which runParsed catches around its call, before the world
    // gets a scene list from this scenario.
    if (!s.is_object() && !s.is_array()) malformed("scenes", expected, s);
    std::vector<SceneEntry> list;
    for (auto it = s.begin(); it != s.end(); ++it) {
      std::string path = asText(*it, "scenes");
      // A relative path starts at the scenario's directory; an absolute one replaces dir
      // altogether, as the path operator defines it.
      std::string abs = (fs::path(dir) / path).string();
      // In the list form the file's stem is only the first choice: "rooms/hall.json" is "hall"
      // unless the file holds a text under "name".
      std::string name = s.is_object() ? it.key() : fs::path(path).stem().string();
      if (!s.is_object()) {
        // Read as the loader reads it: a FIFO or a device named here must not block the run.
        TextFile f = readTextFile(abs);
        if (f.ok && !jsonTooDeep(f.text)) {
          // Parsed without exceptions: broken JSON gives a discarded value, which is not an
          // object, so the stem stays as the name.
          json sj = json::parse(f.text, nullptr, false);
          if (sj.is_object() && sj.contains("name") && sj["name"].is_string())
            name = sj["name"].get<std::string>();
        }
      }
      // A file that could not be read is listed all the same, and no failure is recorded for it
      // here.
      list.push_back({name, abs});
    }
    return list;
  }

  // A device with an accelerometer from now on: [x, y, z] read with the picture upright, or
  // {"gravity": [x, y, z], "screen": 0 | 90 | 180 | 270}; "none" takes the sensor away.
  void tilt(const json& v) {
    const char* expected = "[x, y, z], {\"gravity\": [x, y, z], \"screen\": DEGREES} or \"none\"";
    if (v.is_string() && v.get<std::string>() == "none") return world.input().clearAccelerometer();
    // Points at the three axes in either form: v itself when it is the list, or its "gravity"
    // entry. Without "screen" the picture counts as upright, 0 degrees.
    const json* g = &v;
    int screen = 0;
    if (v.is_object()) {
      // Refuses other keys, so a misspelt "screen" cannot pass unnoticed as upright.
      for (auto it = v.begin(); it != v.end(); ++it)
        if (it.key() != "gravity" && it.key() != "screen") malformed("tilt", expected, v);
      if (!v.contains("gravity")) malformed("tilt", expected, v);
      g = &v["gravity"];
      if (v.contains("screen")) {
        // The range alone would let 45 through; the remainder test after it leaves just the four
        // quarter turns.
        screen = static_cast<int>(asWhole(v["screen"], "tilt.screen", 0, 270));
        if (screen % 90 != 0) malformed("tilt.screen", "0, 90, 180 or 270", v["screen"]);
      }
    }
    if (!g->is_array() || g->size() != 3) malformed("tilt", expected, v);
    auto axis = [&](size_t i) {
      return static_cast<float>(asNumber((*g)[i], "tilt", -1000, 1000, "m/s^2 from -1000 to 1000"));
    };
    // The axes are checked while the arguments are being built, so a bad one throws before the
    // sensor has changed.
    world.input().setAccelerometer({axis(0), axis(1), axis(2)}, screen);
  }

  void expect(const json& e);
  void run(const json& s);
};

// Compares the world with each key in turn. A mismatch is recorded and the next key is still
// checked, so one step can report several; a wanted value of the wrong shape throws and ends the
// steps.
void Runner::expect(const json& e) {
  for (auto it = e.begin(); it != e.end(); ++it) {
    const std::string& k = it.key();
    const json& v = *it;
    // Runs check once for each REF of the value. A REF that names nothing is handed on with a null
    // object and its error text, since what that means depends on the check: "exists" takes it as
    // false, the others as a failure. A return inside check ends that REF only.
    auto perRef = [&](auto&& check) {
      for (auto r = asObject(v, k, "{REF: value}").begin(); r != v.end(); ++r) {
        std::string label = k + " " + r.key();
        RefTarget t = findRef(world, r.key());
        check(t, *r, label);
      }
    };
    if (k == "active") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        if (!t.object) return fail(label, show(want), "no such object (" + t.error + ")");
        // Compares the object's own switch, not whether its parents let it be active in the scene.
        if (t.object->activeSelf() != asBool(want, label))
          fail(label, show(want), t.object->activeSelf() ? "true" : "false");
      });
    } else if (k == "exists") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        // A REF that resolves to nothing is a plain "no" here, which is how a scenario asserts
        // that something is gone.
        bool exists = t.object && !t.object->destroyed();
        if (exists != asBool(want, label)) fail(label, show(want), exists ? "true" : "false");
      });
    } else if (k == "enabled") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        // The REF must name a component, for example as PATH#KIND or by a behaviour's class. A
        // bare path or a tag gives an object only and fails here.
        Component* c = t.component;
        if (!c) return fail(label, show(want), "no component (" + t.error + ")");
        // Two separate base types carry an enabled switch, so both are tried; a component of
        // neither type is reported rather than taken as enabled.
        bool en;
        if (auto* b = dynamic_cast<Behaviour*>(c))
          en = b->enabled();
        else if (auto* tg = dynamic_cast<Toggle*>(c))
          en = tg->enabled();
        else
          return fail(label, show(want), "a component that cannot be switched off");
        if (en != asBool(want, label)) fail(label, show(want), en ? "true" : "false");
      });
    } else if (k == "usable") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        Button* b = comp<Button>(t);
        if (!b) return fail(label, show(want), "no button (" + t.error + ")");
        if (b->interactable != asBool(want, label))
          fail(label, show(want), b->interactable ? "true" : "false");
      });
    } else if (k == "text") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        Text* x = comp<Text>(t);
        if (!x) return fail(label, show(want), "no text label (" + t.error + ")");
        if (x->text != asText(want, label)) fail(label, show(want), show(x->text));
      });
    } else if (k == "position" || k == "rotation") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        if (!t.object) return fail(label, show(want), "no such object (" + t.error + ")");
        Vec3 got = k == "position" ? t.object->transform().position()
                                   : t.object->transform().eulerAngles();
        if (!want.is_array() || want.size() != 3) malformed(label, "[x, y, z]", want);
        Vec3 w{asCoordinate(want[0], label), asCoordinate(want[1], label),
               asCoordinate(want[2], label)};
        // Each axis may be off by 0.001. Rotations are compared as plain numbers too, so 0 does
        // not match 359.9999.
        if (!near(got.x, w.x, 1e-3) || !near(got.y, w.y, 1e-3) || !near(got.z, w.z, 1e-3))
          fail(label, show(want), show(json::array({got.x, got.y, got.z})));
      });
    } else if (k == "flags") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        Animator* a = comp<Animator>(t);
        if (!a) return fail(label, show(want), "no animator (" + t.error + ")");
        for (auto f = asObject(want, label, "{FLAG: true or false}").begin(); f != want.end(); ++f)
          if (a->GetBool(f.key()) != asBool(*f, label + " " + f.key()))
            fail(label + " " + f.key(), show(*f), a->GetBool(f.key()) ? "true" : "false");
      });
    } else if (k == "kinematic") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        RigidBody* rb = comp<RigidBody>(t);
        if (!rb) return fail(label, show(want), "no rigid body (" + t.error + ")");
        if (rb->isKinematic != asBool(want, label))
          fail(label, show(want), rb->isKinematic ? "true" : "false");
      });
    } else if (k == "vehicle") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        VehicleController* vc = comp<VehicleController>(t);
        if (!vc) return fail(label, show(want), "no vehicle controller (" + t.error + ")");
        // Called just for its check of the shape. The three fields are optional, and one left out
        // is not compared.
        asObject(want, label, "{\"wheel\": bool, \"enabled\": bool, \"steer\": N}");
        if (want.contains("wheel") && vc->steeringWheel() != asBool(want["wheel"], label))
          fail(label + " wheel", show(want["wheel"]), vc->steeringWheel() ? "true" : "false");
        if (want.contains("enabled") && vc->enabled() != asBool(want["enabled"], label))
          fail(label + " enabled", show(want["enabled"]), vc->enabled() ? "true" : "false");
        if (want.contains("steer") &&
            !near(vc->steer, asNumber(want["steer"], label, -1, 1, "a number from -1 to 1"), 1e-3))
          fail(label + " steer", show(want["steer"]), show(vc->steer));
      });
    } else if (k == "follower") {
      perRef([&](RefTarget& t, const json& want, const std::string& label) {
        if (!t.object) return fail(label, show(want), "no such object (" + t.error + ")");
        for (auto r = asObject(want, label, "{ROLE: {...}}").begin(); r != want.end(); ++r) {
          asObject(*r, label + " " + r.key(), "{FIELD: value}");
          // "boarding" and "alighting" choose their roles; any other name chooses Traffic.
          PathFollower::Role role = r.key() == "boarding"    ? PathFollower::Role::Boarding
                                    : r.key() == "alighting" ? PathFollower::Role::Alighting
                                                             : PathFollower::Role::Traffic;
          // Searched by role because the followers of one object are told apart by it; a missing
          // one fails and the other roles are still checked.
          PathFollower* f = PathFollower::find(*t.object, role);
          if (!f) {
            fail(label + " " + r.key(), show(*r), "no follower of that role");
            continue;
          }
          // Compares one true-or-false field if the step mentions it. startPoint is a number and
          // so has its own test below.
          auto cmp = [&](const char* name, bool got) {
            if (r->contains(name) && asBool((*r)[name], label + " " + r.key() + "." + name) != got)
              fail(label + " " + r.key() + "." + name, show((*r)[name]), got ? "true" : "false");
          };
          cmp("enabled", f->enabled());
          cmp("backwards", f->backwards);
          cmp("moveToPath", f->moveToPath);
          cmp("startOnEnable", f->startOnEnable);
          cmp("paused", f->paused);
          cmp("running", f->running);
          if (r->contains("startPoint") &&
              asInt((*r)["startPoint"], label + " " + r.key() + ".startPoint") != f->startPoint)
            fail(label + " " + r.key() + ".startPoint", show((*r)["startPoint"]),
                 std::to_string(f->startPoint));
        }
      });
    } else if (k == "timeScale" || k == "volume") {
      double got = k == "timeScale" ? world.timeScale() : world.masterVolume();
      double want = asNumber(v, k, -1e300, 1e300, "a number");
      // The tolerance grows with the wanted value because "set" stores a float: 0.1 comes back as
      // about 0.1000000015, which is 1.5e-9 off and within the allowed 1e-6. The floor of 1e-9
      // keeps a wanted 0 from needing an exact match.
      if (!near(got, want, std::max(1e-9, std::fabs(want) * 1e-5))) fail(k, show(v), show(got));
    } else if (k == "scene") {
      if (world.sceneName() != asText(v, k)) fail(k, show(v), show(world.sceneName()));
    } else if (k == "levelnum") {
      int32_t* p = World::processInt("levelnum");
      // A game without a level number reads as 0.
      int32_t got = p ? *p : 0;
      if (got != asInt(v, k)) fail(k, show(v), std::to_string(got));
    } else if (k == "store") {
      for (auto s = asObject(v, k, "{KEY: value or null}").begin(); s != v.end(); ++s) {
        auto str = world.store()->getString(s.key());
        auto num = world.store()->getInt(s.key());
        // A text under the key comes first, then a number; null stands for a key that holds
        // neither, so a wanted null asserts that nothing is stored. The comparison keeps the types
        // apart: the text "5" is not the number 5.
        json got = str ? json(*str) : num ? json(*num) : json(nullptr);
        if (got != *s) fail("store " + s.key(), show(*s), show(got));
      }
    } else if (k == "log") {
      // The whole list of log lines must match in order; unlike "played", it does not start at a
      // mark.
      json got = world.logLines();
      if (got != v) fail(k, show(v), show(got));
    } else if (k == "played") {
      json got = json::array();
      auto& played = world.played();
      for (size_t i = playedMark; i < played.size(); ++i) got.push_back(played[i].path);
      json want = json::array();
      // Cleared when a REF names nothing: that failure is already recorded, and comparing an
      // incomplete list would add a misleading second one.
      bool named = true;
      for (auto& r : asList(v, k, "a list of REFs")) {
        RefTarget t = findRef(world, asText(r, k));
        if (!t.object) {
          fail(k, "a REF that names something", show(r) + ": " + t.error);
          named = false;
        }
        SoundSource* s = t.object ? comp<SoundSource>(t) : nullptr;
        // Sounds are compared by the path of their source, in the order played. An object without
        // a sound source keeps its REF text in the list, so the failure line shows which entry
        // could not match.
        want.push_back(s ? s->gameObject().path() + "#SoundSource" : r.get<std::string>());
      }
      if (named && got != want) fail(k, show(want), show(got));
    } else if (k == "ads") {
      HeadlessAds* a = ads();
      if (!a) {
        fail(k, show(v), "an advertising service that is not the headless one");
        // Goes on to the next key of the expectation; the fields of "ads" have nothing to be
        // compared with.
        continue;
      }
      asObject(v, k, "{\"requested\": N, \"shown\": N, ...}");
      if (v.contains("requested") && asInt(v["requested"], "ads requested") != a->requested)
        fail("ads requested", show(v["requested"]), std::to_string(a->requested));
      if (v.contains("shown") && asInt(v["shown"], "ads shown") != a->shown)
        fail("ads shown", show(v["shown"]), std::to_string(a->shown));
      if (v.contains("initialized") &&
          asBool(v["initialized"], "ads initialized") != a->initialized)
        fail("ads initialized", show(v["initialized"]), a->initialized ? "true" : "false");
      if (v.contains("gameId") && asText(v["gameId"], "ads gameId") != a->gameId)
        fail("ads gameId", show(v["gameId"]), show(a->gameId));
      if (v.contains("testMode") && asBool(v["testMode"], "ads testMode") != a->testMode)
        fail("ads testMode", show(v["testMode"]), a->testMode ? "true" : "false");
    } else if (k == "urls") {
      json got = world.device()->urls;
      if (got != v) fail(k, show(v), show(got));
    } else if (k == "screenshots") {
      const auto& written = world.capture()->written;
      asList(v, k, "a list of path patterns");
      // The numbers must agree before any pattern is tried, which also keeps v[i] within the list.
      // The patterns are matched in the order the pictures were written.
      bool ok = written.size() == v.size();
      for (size_t i = 0; ok && i < written.size(); ++i) {
        std::string pat = asText(v[i], k);
        // Each search starts again from the front. It ends because tmp, a directory made by
        // runParsed, does not contain "{cwd}" itself.
        for (size_t p; (p = pat.find("{cwd}")) != std::string::npos;) pat.replace(p, 5, tmp);
        // The recorded name is not enough: the file must be there as well. That works only while
        // the scenario's directory exists, since runParsed removes it at the end.
        ok = globMatch(pat, written[i]) && fs::exists(written[i]);
      }
      if (!ok) fail(k, show(v), show(json(written)));
    } else if (k == "vibrations") {
      if (world.device()->vibrations != asInt(v, k))
        fail(k, show(v), std::to_string(world.device()->vibrations));
    } else if (k == "pulses") {
      if (world.device()->pulses != asInt(v, k))
        fail(k, show(v), std::to_string(world.device()->pulses));
    } else if (k == "playedUnder") {
      // Only the sources inside one object, so that a steady sound elsewhere (a tick, an
      // engine) does not crowd out the few that matter.
      for (auto u = asObject(v, k, "{REF: [REF, ...]}").begin(); u != v.end(); ++u) {
        RefTarget within = findRef(world, u.key());
        if (!within.object) {
          fail(k, "a REF that names something", show(u.key()) + ": " + within.error);
          continue;
        }
        // The slash keeps "Car" from also taking in "Carpet", and it leaves out a source on the
        // object itself, whose path goes on with '#' and not '/'.
        std::string prefix = within.object->path() + "/";
        json got = json::array();
        auto& played = world.played();
        for (size_t i = playedMark; i < played.size(); ++i)
          if (played[i].path.starts_with(prefix)) got.push_back(played[i].path);
        json want = json::array();
        bool named = true;
        for (auto& r : asList(*u, k, "a list of REFs")) {
          RefTarget t = findRef(world, asText(r, k));
          if (!t.object) {
            fail(k, "a REF that names something", show(r) + ": " + t.error);
            named = false;
          }
          // Unlike "played", this does not look for a sound source on the object: a silent object
          // gives a path that matches no sound played.
          want.push_back(t.object ? t.object->path() + "#SoundSource" : r.get<std::string>());
        }
        if (named && got != want) fail(k + " " + u.key(), show(want), show(got));
      }
    } else if (k == "comment") {
    } else {
      fail(k, "an expectation key", "\"" + k + "\"");
    }
  }
  // Moved only after all keys, so "played" and "playedUnder" in one step see the same sounds. It
  // moves even when neither was asked for: sounds before this step are out of reach of later ones.
  playedMark = world.played().size();
}

// Runs the keys of one step in written order, each as an action of its own, so {"press": ...,
// "frames": 1, "expect": ...} presses, runs a frame and then looks.
void Runner::run(const json& s) {
  if (!s.is_object() || s.empty()) return fail("step", "a step object", show(s));
  // The finger of a pointer or move step; 0, the primary pointer, when not given.
  PointerId finger = 0;
  // Looked up before the loop because "id" may be written after the pointer key it belongs to.
  if (auto id = s.find("id"); id != s.end()) {
    if (!s.contains("pointer") && !s.contains("move"))
      malformed("id", "a finger for a pointer or move step in the same step", s);
    finger = static_cast<PointerId>(asWhole(*id, "id", 0, kMaxFingers - 1));
  }
  for (auto it = s.begin(); it != s.end(); ++it) {
    const std::string& k = it.key();
    const json& v = *it;
    if (k == "comment" || k == "id") continue;
    if (k == "load") {
      std::string target = asText(v, k);
      // Counted before the attempt, so a load that fails uses up the allowance too. With a limit
      // of 3, the fourth load throws.
      if (++loads > limits.maxLoads)
        throw Malformed{k, "at most " + std::to_string(limits.maxLoads) + " scene loads", "more"};
      std::string name;
      bool inList = false;
      // A name in the scene list wins over a file of the same name; anything else is a path from
      // the scenario's directory.
      for (auto& e : world.sceneList()) inList |= e.name == target;
      // The driver belongs to the scene about to go, so it is dropped before the load; the next
      // "drive" step makes a new one.
      driver.reset();
      try {
        world.loadSceneNow(inList ? target : (fs::path(dir) / target).string());
      } catch (const std::exception& e) {
        // A failed load is recorded and the step goes on; later keys then work with whatever the
        // world holds.
        fail("load", "a scene that loads", e.what());
      }
    } else if (k == "wait") {
      // The frame limit in seconds at the current frame length: 600 frames of 1/60 s allow 10 s.
      double most = static_cast<double>(limits.maxStepFrames) * frameDt;
      double seconds = asNumber(v, k, 0, most,
                                "seconds from 0 to " + show(most) + " (" +
                                    std::to_string(limits.maxStepFrames) + " frames)");
      // Rounded to the nearest frame: at 1/60 s, 0.5 gives 30 frames, 0.01 gives one and 0.008
      // gives none. The min keeps the result within the step limit that frames leaves to its
      // caller.
      frames(std::min(limits.maxStepFrames, std::lround(seconds / frameDt)));
    } else if (k == "frames") {
      frames(asWhole(v, k, 0, limits.maxStepFrames));
    } else if (k == "drive") {
      double most = static_cast<double>(limits.maxStepFrames) * frameDt;
      double seconds = asNumber(v, k, 0, most,
                                "seconds from 0 to " + show(most) + " (" +
                                    std::to_string(limits.maxStepFrames) + " frames)");
      // One driver for the scene, so that drive steps in a row drive as one.
      if (!driver) driver = std::make_unique<Autopilot>(world);
      pilot = driver.get();
      try {
        frames(std::min(limits.maxStepFrames, std::lround(seconds / frameDt)));
      } catch (...) {
        // frames throws when the total is used up. The pointer is cleared on that way out as well,
        // so that it is set during a "drive" step only.
        pilot = nullptr;
        throw;
      }
      pilot = nullptr;
    } else if (k == "press" || k == "down" || k == "up") {
      RefTarget t = ref(v, k);
      Button* b = comp<Button>(t);
      // A REF that names nothing was already reported by ref. Once there is an object, v is known
      // to be a text, so reading it as one cannot throw.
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
      asObject(v, k, "{\"object\": REF, \"op\": \"Class.method\", \"arg\": N}");
      if (v.contains("object")) {
        o = ref(v["object"], "call.object").object;
        if (!o) continue;  // said so; calling on no object would reach another one
      }
      std::string op = v.contains("op") ? asText(v["op"], "call.op") : "";
      bool hasArg = v.contains("arg");
      // hasArg tells a call without "arg" from one that passes 0; the 0 here only fills the place.
      if (!world.callOperation(op, o, hasArg, hasArg ? asInt(v["arg"], "call.arg") : 0))
        fail("call", "an operation of a behaviour in the scene", show(op));
    } else if (k == "enter") {
      contact(ContactKind::Enter, v, k);
    } else if (k == "leave") {
      contact(ContactKind::Leave, v, k);
    } else if (k == "collide") {
      contact(ContactKind::Collide, v, k);
    } else if (k == "pointer") {
      // "up" lifts the finger and a pair of coordinates puts it down. Moving a finger is the
      // separate "move" step.
      if (v.is_string() && v.get<std::string>() == "up")
        world.input().pointerUp(finger);
      else if (v.is_array() && v.size() == 2)
        world.input().pointerDown(finger, asCoordinate(v[0], k), asCoordinate(v[1], k));
      else
        fail("pointer", "[x, y] or \"up\"", show(v));
    } else if (k == "move") {
      if (!v.is_array() || v.size() != 2) malformed(k, "[x, y]", v);
      world.input().pointerMove(finger, asCoordinate(v[0], k), asCoordinate(v[1], k));
    } else if (k == "tilt") {
      tilt(v);
    } else if (k == "set") {
      // false, because a step may change state but not bring in new steps or scenes.
      applyState(asObject(v, k, "{KEY: value}"), false);
    } else if (k == "expect") {
      expect(asObject(v, k, "{KEY: value}"));
    } else {
      fail(k,
           "a step (load, wait, frames, press, down, up, call, enter, leave, collide, "
           "pointer, move, tilt, set, expect)",
           "\"" + k + "\"");
    }
  }
}

}  // namespace

// The forms are "#tag", "PATH#KIND" with an optional ":N", "PATH", "CLASS", "CLASS.field" and
// "CLASS.field[N]", tried in this order. On failure object is null and error says why. component
// is set only when the REF leads to one, so callers must not count on it for a plain path or tag.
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
  // The first '#' ends the path, so an object whose path contains one cannot be named this way.
  size_t hash = ref.find('#');
  if (hash != std::string::npos) {
    std::string kind = ref.substr(hash + 1);
    int n = 0;
    if (size_t colon = kind.find(':'); colon != std::string::npos) {
      // The number is read before resize cuts it off: "Door#Text:1" gives 1 and the kind "Text".
      // Without a colon n stays 0, the first of that kind.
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
  // Tried before the class names, so an object whose path equals a class name hides that class.
  if (GameObject* o = world.findPath(ref)) {
    t.object = o;
    return t;
  }
  size_t dot = ref.find('.');
  std::string cls = ref.substr(0, dot);
  // Takes the first behaviour of the class; others of the same class need a REF by path.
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
    // "stops[2]" gives index 2, as atol stops at the bracket, and the field name is then cut to
    // "stops".
    index = std::atol(field.c_str() + br + 1);
    field.resize(br);
    // Must be caught here, because FieldReader takes a negative index to mean that none was given.
    if (index < 0) {
      t.error = "the list " + field + " has no entry " + std::to_string(index);
      return t;
    }
  }
  FieldReader reader(field, index);
  // The behaviour reports its fields to the reader, which keeps the one whose name and kind fit.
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

// A file that cannot be read gives a failed result at step 0 and leaves the world as it was, so a
// list of files can go on.
ScenarioResult runScenario(World& world, const std::string& file, const ScenarioLimits& limits) {
  TextFile f = readTextFile(file);
  if (!f.ok) {
    ScenarioResult r;
    r.passed = false;
    r.failures.push_back(SceneError::printable("FAIL " + file + ": step 0: file: expected " +
                                               f.expected + ", found " + f.found));
    return r;
  }
  return runScenarioText(world, f.text, file, limits);
}

namespace {
// Runs a parsed scenario object with r's file, directory and limits.
ScenarioResult runParsed(Runner& r, const json& j);

// Replaces every `from` in the texts of v (not in keys) with `to`.
void substitute(json& v, const std::string& from, const std::string& to) {
  if (v.is_string()) {
    std::string t = v.get<std::string>();
    // The search resumes after the inserted text, so a replacement that itself contains from is
    // not expanded again. from must not be empty, or the search would find it at each position and
    // not end.
    for (size_t p = 0; (p = t.find(from, p)) != std::string::npos; p += to.size())
      t.replace(p, from.size(), to);
    v = t;
  } else if (v.is_structured()) {
    // Going over an object this way visits its values, which is why keys stay as written.
    for (json& c : v) substitute(c, from, to);
  }
}
}  // namespace

ScenarioResult runScenarioText(World& world, const std::string& text, const std::string& file,
                               const ScenarioLimits& limits) {
  // The directory is made absolute now, since runParsed changes the current directory and a
  // relative path would then lead elsewhere. This runner also carries the failures found before
  // any step runs.
  Runner r{world, file, fs::absolute(file).parent_path().string(), "", limits};
  json j;
  // Asked of the raw text, so that deep nesting is refused before a tree is built from it.
  if (jsonTooDeep(text)) {
    r.fail("file", "a scenario in JSON nested at most " + std::to_string(kMaxJsonDepth) + " deep",
           "deeper nesting");
    return r.result;
  }
  try {
    j = json::parse(text);
  } catch (const json::exception& e) {
    r.fail("file", "a scenario in JSON", e.what());
    return r.result;
  }
  if (!j.is_object()) {
    r.fail("file", "a scenario object {\"steps\": [...]}", show(j));
    return r.result;
  }
  if (!j.contains("each")) return runParsed(r, j);
  // The steps once for each text of "each", with "{each}" in their texts replaced by it, each
  // run from a fresh start as a scenario file of its own; failures name the run.
  const json& each = j["each"];
  if (!each.is_array() || each.empty() || each.size() > kMaxEach ||
      !std::all_of(each.begin(), each.end(), [](const json& v) { return v.is_string(); })) {
    r.fail("each", "a list of 1 to " + std::to_string(kMaxEach) + " texts", show(each));
    return r.result;
  }
  ScenarioResult all;
  for (const json& v : each) {
    // Each run works on its own copy, because substitute changes the texts in place and the next
    // run needs "{each}" still there.
    json one = j;
    one.erase("each");
    substitute(one, "{each}", v.get<std::string>());
    // The bracketed text goes into the name shown in failure lines, as in "x.json [left]". The
    // directory comes from r, since that name is no longer a path.
    Runner run{world, file + " [" + v.get<std::string>() + "]", r.dir, "", r.limits};
    ScenarioResult res = runParsed(run, one);
    // One budget for the whole file: what a run used is gone for the next.
    r.limits.maxTotalFrames -= run.framesRun;
    // r.limits holds what is left: with 1000 frames in all and 600 used by the first run, the
    // second may use 400.
    r.limits.maxLoads -= run.loads;
    all.passed &= res.passed;
    all.failures.insert(all.failures.end(), res.failures.begin(), res.failures.end());
  }
  return all;
}

namespace {
// Sets up, plays and clears away one run. Failures from the state and the steps are caught inside,
// so that control still reaches the clearing up at the end.
ScenarioResult runParsed(Runner& r, const json& j) {
  World& world = r.world;
  // As a new process would start: fresh game state, a fresh store, its own directory.
  world.unloadScene();
  world.resetProcessState();
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/kerbside-scenario-XXXXXX";
  if (!mkdtemp(tmpl)) {
    // Never fall back to a shared directory: the end of the run removes this one.
    r.fail("file", "a scenario directory under /tmp", std::string("none: ") + strerror(errno));
    return r.result;
  }
  r.tmp = tmpl;
  std::error_code ec;
  // Kept so that both ways out below can return to it. The error code forms are used so that a
  // directory problem does not throw.
  fs::path before = fs::current_path(ec);
  fs::current_path(r.tmp, ec);
  // A store that cannot be made (a full disk) fails this scenario; the run goes on.
  try {
    world.setStore(SqliteStore::open(r.tmp + "/store.sqlite", nullptr));
  } catch (const std::exception& e) {
    r.fail("store", "a store in the scenario's directory " + r.tmp, e.what());
    // The world is left with a store in memory, and this early way out repeats the directory
    // clean-up because it does not reach the end of the function.
    world.setStore(SqliteStore::inMemory());
    fs::current_path(before, ec);
    fs::remove_all(r.tmp, ec);
    return r.result;
  }

  std::vector<SceneEntry> list = readSceneList(world.contentDir);
  try {
    // The scenario's list replaces the one from the content directory as a whole; the two are not
    // merged.
    if (j.contains("scenes")) list = r.sceneList(j["scenes"]);
  } catch (const Malformed& m) {
    r.fail(m.key, m.expected, m.found);
  }
  world.setSceneList(list);
  try {
    // The empty Malformed skips the state and the steps but not the clearing up.
    if (!r.result.passed) throw Malformed{};  // the scene list above was malformed: reported
    // Applied before the first step, so a store value or level number is in place when a "load"
    // starts its scene.
    r.applyState(j, true);
    if (!j.contains("steps") || !j["steps"].is_array()) {
      r.fail("steps", "a list of steps", j.contains("steps") ? show(j["steps"]) : "nothing");
    } else {
      for (const json& s : j["steps"]) {
        ++r.step;
        r.run(s);
      }
    }
  } catch (const Malformed& m) {
    if (!m.key.empty()) r.fail(m.key, m.expected, m.found);
  } catch (const std::exception& e) {
    // Catches what the shape checks do not, such as an error from the JSON library or the file
    // system; the remaining steps are dropped and the clearing up still runs.
    r.fail("step", "a well-formed step", e.what());
  }
  // Must be asked before the scenario's store is replaced below, or the count would come from the
  // new one.
  if (long lost = world.store()->unsavedWrites())
    r.fail("store", "every write of the scenario saved", std::to_string(lost) + " not saved");
  // The scene goes first, while its physics and store are still in place. The store is exchanged
  // before its file is deleted, and the old current directory is restored before tmp is removed,
  // so the process is not left standing in a deleted directory.
  world.unloadScene();
  if (r.ownPhysics) world.setPhysics(nullptr);
  world.setStore(SqliteStore::inMemory());
  fs::current_path(before, ec);
  fs::remove_all(r.tmp, ec);
  return r.result;
}
}  // namespace

// Runs the files in turn with the default limits and prints the failures of each as it finishes.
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
  // The exit status: 0 needs at least one pass and no failure, so an empty list of files gives 1
  // and cannot be mistaken for success.
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace kb
