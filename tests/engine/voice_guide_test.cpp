// Guidance by ear along a route written inline: which cue is spoken where, the tick's pace and
// pan, the gamepad pulse while a stop holds the bus, and the setting that turns it all off.
#include "engine/voice_guide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "content/content_world.h"
#include "engine/backends.h"
#include "engine/store.h"
#include "engine/world_fixture.h"

namespace {

// North 500 m, right (east) 200 m, left (north) again 300 m; a stop on the east leg and one on
// the last.
const char* kScene = R"({"objects": [
  {"name": "Route", "components": [{"type": "Route", "points": [[0, 0, 0], [0, 0, 500], [200, 0, 500], [200, 0, 800]]}]},
  {"name": "Stop1", "tag": "pick", "position": [100, 0, 500], "components": [
    {"type": "BoxCollider", "trigger": true, "size": [4, 4, 10], "center": [0, 2, 0]}]},
  {"name": "Stop2", "tag": "drop", "position": [200, 0, 700], "components": [
    {"type": "BoxCollider", "trigger": true, "size": [10, 4, 4], "center": [0, 2, 0]}]},
  {"name": "Voice", "children": [
    {"name": "Next", "components": [{"type": "SoundSource", "clip": "v/next", "length": 1.2}]},
    {"name": "Left", "components": [{"type": "SoundSource", "clip": "v/left", "length": 1}]},
    {"name": "Right", "components": [{"type": "SoundSource", "clip": "v/right", "length": 1}]},
    {"name": "Here", "components": [{"type": "SoundSource", "clip": "v/here", "length": 0.8}]},
    {"name": "Missed", "components": [{"type": "SoundSource", "clip": "v/missed", "length": 1}]},
    {"name": "Tick", "components": [{"type": "SoundSource", "clip": "v/tick", "length": 0.09}]}]},
  {"name": "Bus", "tag": "bus", "components": [
    {"type": "RigidBody"},
    {"type": "VoiceGuide", "nextStop": "/Voice/Next", "turnLeft": "/Voice/Left", "turnRight": "/Voice/Right",
     "stopHere": "/Voice/Here", "missed": "/Voice/Missed", "tick": "/Voice/Tick"}]}
]})";

struct VoiceGuideTest : WorldTest {
  kb::VoiceGuide* guide = nullptr;
  std::vector<kb::Vec3> route{{0, 0, 0}, {0, 0, 500}, {200, 0, 500}, {200, 0, 800}};
  struct Said {
    std::string cue;
    double at;  // m along the route of the bus's front
  };
  std::vector<Said> said;
  int ticks = 0;
  double s = 0;

  void SetUp() override {
    WorldTest::SetUp();
    world.setDevice(std::make_unique<kb::DeviceBackend>());
    load(kScene);
    guide = obj("Bus")->get<kb::VoiceGuide>();
    place(0);
  }
  // Puts the bus's front (6 m ahead of its origin) at s along the route, facing along it.
  void place(double at) {
    s = at;
    double left = at;
    size_t i = 1;
    while (i + 1 < route.size() && left > (route[i] - route[i - 1]).length()) {
      left -= (route[i] - route[i - 1]).length();
      ++i;
    }
    kb::Vec3 dir = (route[i] - route[i - 1]).normalized();
    kb::Vec3 nose = route[i - 1] + dir * static_cast<float>(left);
    kb::Transform& t = obj("Bus")->transform();
    t.setPosition(nose - dir * 6.0f);
    t.setEulerAngles({0, std::atan2(dir.x, dir.z) * 180 / 3.14159265f, 0});
  }
  // Drives the bus at `speed` m/s until its front is at `to`, noting what is played.
  void driveTo(double to, double speed = 10) {
    const double dt = 1.0 / 60;
    while (s < to) {
      place(std::min(to, s + speed * dt));
      frame(dt);
    }
  }
  void frame(double dt = 1.0 / 60) {
    world.frame(dt);
    for (auto& p : world.played()) {
      std::string name = p.path.substr(6, p.path.find('#') - 6);  // "Voice/Next#SoundSource"
      if (name == "Tick")
        ++ticks;
      else
        said.push_back({name, s});
    }
    world.played().clear();
  }
  std::vector<std::string> cues() const {
    std::vector<std::string> out;
    for (auto& c : said) out.push_back(c.cue);
    return out;
  }
};

TEST_F(VoiceGuideTest, EachCueIsSpokenOnceWhereItHelps) {
  driveTo(1000);
  ASSERT_EQ(cues(), (std::vector<std::string>{"Next", "Right", "Here", "Missed", "Left", "Here",
                                              "Missed"}));
  // Stop 1 lies 600 m along; its bay begins 2 m before that.
  EXPECT_NEAR(said[0].at, 598 - 300, 1) << "300 m before the bay";
  EXPECT_GT(said[1].at, 500 - 100) << "a bend is said within 70 m of it";
  EXPECT_LT(said[1].at, 500 - 20);
  EXPECT_NEAR(said[2].at, 598 - 14, 1) << "stop here: the bay is just ahead";
  EXPECT_NEAR(said[3].at, 602 + 15, 1) << "15 m past the bay";
  EXPECT_GT(said[4].at, 617 - 1) << "the left bend at 700 m, said once the way there is to stop 2";
  EXPECT_LT(said[4].at, 700 - 20);
  EXPECT_NEAR(said[5].at, 898 - 14, 1);
  EXPECT_NEAR(said[6].at, 902 + 15, 1);
}

TEST_F(VoiceGuideTest, TheTickQuickensNearTheBayAndPansTowardsTheWayThere) {
  struct Case {
    double at;
    float interval, panFrom, panTo;
  } cases[] = {
      {100, 1.0f, -0.05f, 0.05f},   // far off, on the straight
      {490, 0.6f, 0.3f, 1.0f},      // the way turns right just ahead
      {560, 0.29f, -0.05f, 0.05f},  // on the east leg, straight at the bay
      {597, 0.12f, -0.3f, 0.3f},    // at the bay: it lies ahead, a little aside
      {690, 1.0f, -1.0f, -0.3f},    // stop 1 missed, the way to stop 2 turns left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    driveTo(c.at);
    EXPECT_NEAR(guide->tickInterval, c.interval, 0.03);
    EXPECT_GE(guide->pan, c.panFrom);
    EXPECT_LE(guide->pan, c.panTo);
    EXPECT_EQ(obj("Voice/Tick")->get<kb::SoundSource>()->pan, guide->pan) << "the tick carries it";
  }
  // Standing 30 m before stop 2 for 3 s: a tick every interval, no faster.
  driveTo(868);
  ticks = 0;
  for (int f = 0; f < 180; ++f) frame();
  EXPECT_NEAR(ticks, 3 / guide->tickInterval, 1.5);
}

TEST_F(VoiceGuideTest, APulseWhileAStopHoldsTheBusAndNoCuesThen) {
  driveTo(590);
  kb::DeviceBackend* device = world.device();
  int before = device->pulses;
  obj("Bus")->get<kb::RigidBody>()->isKinematic = true;
  said.clear();
  ticks = 0;
  for (int f = 0; f < 60 * 4; ++f) frame();  // 4 s held
  EXPECT_EQ(device->pulses - before, 3) << "at once, then every 1.5 s";
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(said.empty());
  obj("Bus")->get<kb::RigidBody>()->isKinematic = false;
  for (int f = 0; f < 60; ++f) frame();
  EXPECT_EQ(device->pulses - before, 3) << "no pulse once the bus is let go";
  EXPECT_GT(ticks, 0);
}

// The switch lives in the progress store under the settings screen's key, as "on" or "off";
// anything else there (a number, a word it never writes) reads as its default, on. A key of
// the scene's own choosing also takes 0 or "0" for off.
TEST_F(VoiceGuideTest, TheSettingTurnsGuidanceOffAndOnAgain) {
  struct Case {
    const char* key;
    const char* text;  // stored as text, or null with `number`
    int number;
    bool on;
  } cases[] = {
      {"settings.voice", "off", 0, false},  {"settings.voice", "on", 0, true},
      {"settings.voice", "off", 0, false},  {"settings.voice", "banana", 0, true},
      {"settings.voice", nullptr, 0, true}, {"settings.voice", "0", 0, true},
      {"settings.voice", "", 0, true},      {"my.voice", nullptr, 0, false},
      {"my.voice", nullptr, 1, true},       {"my.voice", "0", 0, false},
      {"my.voice", "maybe", 0, true},
  };
  double at = 250;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + (c.text ? c.text : std::to_string(c.number)));
    guide->setting = c.key;
    if (c.text)
      world.store()->setString(c.key, c.text);
    else
      world.store()->setInt(c.key, c.number);
    for (int f = 0; f < 40; ++f) frame();  // the setting is looked at twice a second
    said.clear();
    ticks = 0;
    at += 60;  // through the 300 m mark and the bend
    driveTo(at);
    EXPECT_EQ(guide->on, c.on);
    EXPECT_EQ(ticks > 0, c.on);
    if (!c.on) {
      EXPECT_TRUE(said.empty());
    }
  }
}

// What was read is kept only while nothing it came from moved: a new name for the setting, or
// another copy of the game writing the store file, is heard within half a second as well.
TEST_F(VoiceGuideTest, ANewSettingNameOrAnotherCopysWriteIsReadToo) {
  world.store()->setInt("my.voice", 0);
  for (int f = 0; f < 40; ++f) frame();
  ASSERT_TRUE(guide->on);
  guide->setting = "my.voice";
  for (int f = 0; f < 40; ++f) frame();
  EXPECT_FALSE(guide->on) << "the store unwritten, the name new";
  guide->setting = "settings.voice";
  for (int f = 0; f < 40; ++f) frame();
  EXPECT_TRUE(guide->on);

  std::string file = dir + "/store.sqlite";
  world.setStore(kb::SqliteStore::open(file, nullptr));
  auto other = kb::SqliteStore::open(file, nullptr);
  for (int f = 0; f < 40; ++f) frame();
  other->setString("settings.voice", "off");
  for (int f = 0; f < 40; ++f) frame();
  EXPECT_FALSE(guide->on) << "written by another copy of the game";
  other->setString("settings.voice", "on");
  for (int f = 0; f < 40; ++f) frame();
  EXPECT_TRUE(guide->on);
}

TEST_F(VoiceGuideTest, NothingIsSaidWithoutARouteOrAStopAhead) {
  driveTo(920);  // both stops missed
  said.clear();
  ticks = 0;
  driveTo(1000);
  EXPECT_TRUE(said.empty());
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(guide->routeDistance, -1);
  obj("Route")->SetActive(false);
  place(100);
  for (int f = 0; f < 60; ++f) frame();
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(said.empty());
}

// Bends of every shape on a route of their own: 300 m north, then the bend, then on to a
// stop 250 m past it. Said once, before it, when the way turns by 30 degrees or more within
// 25 m; never when it turns less, however it is drawn.
struct Bend {
  const char* what;
  std::vector<kb::Vec3> points;
  const char* said;  // "Right", "Left" or nothing
};

// From the end of `pts`, `n` segments of `length` m, each turned `step` degrees right of the
// one before it (the first of them too).
void arc(std::vector<kb::Vec3>& pts, int n, float length, float step) {
  kb::Vec3 d = (pts.back() - pts[pts.size() - 2]).normalized();
  float h = std::atan2(d.x, d.z);
  for (int i = 0; i < n; ++i) {
    h += step / 57.29578f;
    pts.push_back(pts.back() + kb::Vec3{std::sin(h), 0, std::cos(h)} * length);
  }
}

Bend corner(const char* what, float degrees, const char* said, kb::Vec3 at = {}) {
  Bend b{what, {at, at + kb::Vec3{0, 0, 300}}, said};
  arc(b.points, 1, 300, degrees);
  return b;
}

Bend curve(const char* what, int n, float length, float step, const char* said) {
  Bend b{what, {{0, 0, 0}, {0, 0, 300}}, said};
  arc(b.points, n, length, step);
  arc(b.points, 1, 300, 0);
  return b;
}

std::vector<std::string> bendsSaid(const Bend& b) {
  kb::World world;
  world.echoLog = false;
  world.resetProcessState();
  world.setStore(kb::SqliteStore::inMemory());
  std::vector<double> along{0};
  for (size_t i = 1; i < b.points.size(); ++i)
    along.push_back(along.back() + (b.points[i] - b.points[i - 1]).length());
  // Where the route is at s, and its way there.
  auto on = [&](double s, kb::Vec3* dir) {
    size_t i = 1;
    while (i + 1 < b.points.size() && along[i] < s) ++i;
    *dir = (b.points[i] - b.points[i - 1]).normalized();
    return b.points[i - 1] + *dir * static_cast<float>(s - along[i - 1]);
  };
  std::string pts;
  for (const kb::Vec3& p : b.points)
    pts +=
        (pts.empty() ? "" : ",") + ("[" + std::to_string(p.x) + ",0," + std::to_string(p.z)) + "]";
  kb::Vec3 dir;
  kb::Vec3 stop = on(along.back() - 300 + 250, &dir);
  std::string scene = R"({"objects": [
    {"name": "Route", "components": [{"type": "Route", "points": [)" +
                      pts + R"(]}]},
    {"name": "Stop", "tag": "pick", "position": [)" +
                      std::to_string(stop.x) + ",0," + std::to_string(stop.z) +
                      R"(], "components": [
      {"type": "BoxCollider", "trigger": true, "size": [4, 4, 4], "center": [0, 2, 0]}]},
    {"name": "Left", "components": [{"type": "SoundSource", "clip": "v/left", "length": 1}]},
    {"name": "Right", "components": [{"type": "SoundSource", "clip": "v/right", "length": 1}]},
    {"name": "Bus", "components": [
      {"type": "VoiceGuide", "turnLeft": "/Left", "turnRight": "/Right"}]}
  ]})";
  std::string file = testing::TempDir() + "bend.json";
  std::ofstream(file) << scene;
  world.loadSceneNow(file);
  kb::Transform& bus = world.findPath("Bus")->transform();
  std::vector<std::string> said;
  for (double s = 100; s < along.back() - 300 + 240; s += 10.0 / 60) {
    kb::Vec3 nose = on(s, &dir);
    bus.setPosition(nose - dir * 6.0f);
    bus.setEulerAngles({0, std::atan2(dir.x, dir.z) * 57.29578f, 0});
    world.frame(1.0 / 60);
    for (auto& p : world.played()) said.push_back(p.path.substr(0, p.path.find('#')));
    world.played().clear();
  }
  world.unloadScene();
  return said;
}

TEST(VoiceGuideBends, SaidWhenTheWayTurnsEnoughWhateverItsDrawing) {
  const Bend cases[] = {
      corner("a right angle", 90, "Right"),
      corner("a left angle", -90, "Left"),
      corner("45 degrees right", 45, "Right"),
      corner("just over 30 degrees", 31.5f, "Right"),
      corner("just under 30 degrees", 28.5f, nullptr),
      corner("a slight bend", 10, nullptr),
      corner("a right angle far from the middle of the map", 90, "Right", {6000, 0, -7000}),
      curve("a bend drawn in 5 m pieces", 12, 5, 7.5f, "Right"),
      curve("a gentle curve drawn in 5 m pieces", 12, 5, -4, nullptr),
      curve("a left bend drawn in half metres", 60, 0.5f, -1.5f, "Left"),
      curve("a gentle curve drawn in half metres", 60, 0.5f, 0.4f, nullptr),
      curve("a wiggle", 6, 4, 0, nullptr),
  };
  for (const Bend& b : cases) {
    SCOPED_TRACE(b.what);
    std::vector<std::string> want;
    if (b.said) want.push_back(b.said);
    EXPECT_EQ(bendsSaid(b), want);
  }
}

// A first-time player with the screen covered after the 3 s opening, on level 1 with real
// physics: they hear the tick (its pan, how often it comes), the spoken cues, the tyres (how
// fast they roll) and feel the pulse; nothing else. They steer towards the tick's side, ease
// off for a spoken turn and as the ticks quicken, creep on "Stop here", and stop at the pulse.
struct Listener : ContentWorldTest {
  std::vector<std::string> heard;
  // Drives for up to `seconds` after the opening; true when the pulse of a stop was felt.
  bool drive(double seconds);
};

bool Listener::drive(double seconds) {
  *kb::World::processInt("levelnum") = 1;
  world.setDevice(std::make_unique<kb::DeviceBackend>());
  world.loadSceneNow("gameplay");
  kb::GameObject* busObject = world.findPath("Bus");
  auto* vc = busObject->get<kb::VehicleController>();
  const kb::SoundSource* tyres = world.findPath("Bus/Tyres")->get<kb::SoundSource>();
  const kb::SoundSource* tick = world.findPath("Sounds/Tick")->get<kb::SoundSource>();
  const double dt = 1.0 / 60;
  for (int f = 0; f < 180; ++f) world.frame(dt);  // the opening: the player looks, then is blind
  world.played().clear();

  float heardPan = 0, interval = 1;
  double lastTickAt = -1, slowUntil = -1;
  bool stopHere = false, felt = false;
  const int pulsesBefore = world.device()->pulses;
  for (int f = 0; f < 60 * seconds && !felt; ++f) {
    double now = world.clock();
    for (auto& p : world.played()) {
      if (p.path == "Sounds/Tick#SoundSource") {
        heardPan = tick->pan;  // where the tick came from, heard as it sounds
        if (lastTickAt >= 0) interval = static_cast<float>(now - lastTickAt);
        lastTickAt = now;
      } else if (p.path.starts_with("Sounds/Voice/")) {
        heard.push_back(p.path.substr(13, p.path.find('#') - 13));
        if (heard.back() == "TurnLeft" || heard.back() == "TurnRight") slowUntil = now + 6;
        if (heard.back() == "StopHere") stopHere = true;
      }
    }
    world.played().clear();
    felt = world.device()->pulses > pulsesBefore;
    // The tyres' pitch is the speedometer: it rises by 0.04 for each m/s.
    float speed = (tyres->pitch - 0.6f) / 0.04f;
    float want = stopHere ? 2.5f : interval < 0.35f ? 4.0f : now < slowUntil ? 5.5f : 8.0f;
    vc->steer = vc->wheelSteer = std::clamp(1.6f * heardPan, -1.0f, 1.0f);  // either mode
    vc->throttle = speed < want ? std::clamp(0.3f + 0.3f * (want - speed), 0.0f, 1.0f) : 0.0f;
    vc->brake = felt ? 1.0f : speed > want + 1 ? 0.4f : 0.0f;
    world.frame(dt);
  }
  return felt;
}

TEST_F(Listener, ReachesTheFirstStopOfLevelOneBySoundAlone) {
  kb::ObjectId firstStop;
  world.sceneBuilt = [&](kb::World& w) {
    if (kb::GameObject* o = w.findPath("Levels/Level1/Stops/Stop1_pick")) firstStop = o->id();
  };
  EXPECT_TRUE(drive(90)) << "the pulse of a stop holding the bus";
  ASSERT_NE(firstStop.gen, 0u);
  auto* rb = world.findPath("Bus")->get<kb::RigidBody>();
  EXPECT_TRUE(rb && rb->isKinematic) << "held in the bay";
  EXPECT_EQ(world.resolve(firstStop), nullptr) << "the first stop served (its volume is gone)";
  EXPECT_FALSE(world.findPath("Canvas/Crash")->activeSelf()) << "without a crash on the way";
  EXPECT_NE(std::find(heard.begin(), heard.end(), "StopHere"), heard.end());
  EXPECT_EQ(std::find(heard.begin(), heard.end(), "Missed"), heard.end());
}

// The same player with guidance switched off hears no tick to steer by: the road bends away
// and no stop takes hold of the bus.
TEST_F(Listener, WithGuidanceOffTheSamePlayerNeverGetsThere) {
  world.store()->setString("settings.voice", "off");
  EXPECT_FALSE(drive(60));
  EXPECT_TRUE(heard.empty());
}

}  // namespace

namespace {

// The bus's front is placed at a point of the route as near it as a plain search over every
// piece finds: along a winding route of many short pieces, and back along short pieces beside
// a long one 12 m away (which a search that lost the short ones would settle for), on the
// route and beside it on either side (nearer the leg it is on than any other).
struct VoiceGuideWinding : WorldTest {};

TEST_F(VoiceGuideWinding, TheBusIsPlacedOnTheNearestPieceOfTheRoute) {
  std::vector<std::vector<kb::Vec3>> routes(2);
  for (int i = 0; i <= 240; ++i)
    routes[0].push_back({static_cast<float>(i), 0, static_cast<float>(15 * std::sin(i * 0.08))});
  routes[1] = {{-80, 0, 0}, {0, 0, 0}};
  for (int i = 0; i <= 60; ++i) routes[1].push_back({static_cast<float>(-i), 0, 12});
  for (const auto& route : routes) {
    std::string points;
    for (const kb::Vec3& p : route)
      points += (points.empty() ? "[" : ", [") + std::to_string(p.x) + ", 0, " +
                std::to_string(p.z) + "]";
    load(R"({"objects": [
      {"name": "Route", "components": [{"type": "Route", "points": [)" +
         points + R"(]}]},
      {"name": "Stop", "tag": "pick", "position": [)" +
         std::to_string(route.back().x) + ", 0, " + std::to_string(route.back().z) +
         R"(], "components": [{"type": "BoxCollider", "trigger": true, "size": [4, 4, 4]}]},
      {"name": "Bus", "components": [{"type": "VoiceGuide"}]}]})");
    frames(1);
    auto* g = obj("Bus")->get<kb::VoiceGuide>();
    const std::vector<kb::Vec3>& r = g->points;  // as the guide read them
    ASSERT_EQ(r.size(), route.size());
    auto nearest = [&](kb::Vec3 p) {
      double best = 1e30;
      for (size_t i = 1; i < r.size(); ++i) {
        double dx = r[i].x - r[i - 1].x, dz = r[i].z - r[i - 1].z;
        double t = std::clamp(
            ((p.x - r[i - 1].x) * dx + (p.z - r[i - 1].z) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
        best = std::min(best, std::hypot(r[i - 1].x + dx * t - p.x, r[i - 1].z + dz * t - p.z));
      }
      return best;
    };
    auto offAt = [&](double s, kb::Vec3 p) {  // from p to the route's point s along it
      size_t i = 1;
      while (i + 1 < r.size() && g->along[i] < s) ++i;
      double t = (s - g->along[i - 1]) / (g->along[i] - g->along[i - 1]);
      return std::hypot(r[i - 1].x + (r[i].x - r[i - 1].x) * t - p.x,
                        r[i - 1].z + (r[i].z - r[i - 1].z) * t - p.z);
    };
    // Along each piece near both ends and in the middle, each place for two frames (the
    // second searches from the piece the first found).
    for (size_t i = 1; i < r.size(); ++i)
      for (float u : {0.02f, 0.5f, 0.98f})
        for (float side : {0.0f, 4.0f, -4.0f, 5.5f}) {
          kb::Vec3 d = r[i] - r[i - 1];
          float len = std::hypot(d.x, d.z);
          kb::Vec3 nose{r[i - 1].x + u * d.x - side * d.z / len, 0,
                        r[i - 1].z + u * d.z + side * d.x / len};
          SCOPED_TRACE(std::to_string(route.size()) + " " + std::to_string(i) + " " +
                       std::to_string(u) + " " + std::to_string(side));
          obj("Bus")->transform().setPosition(nose - kb::Vec3{0, 0, 6});  // its front, 6 m on
          for (int f = 0; f < 2; ++f) {
            frames(1);
            EXPECT_NEAR(offAt(g->busAt, nose), nearest(nose), 2e-3);
          }
        }
  }
}

}  // namespace
