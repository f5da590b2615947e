// Level set-up: per-level placement, sounds, seated passengers, the opening and the livery.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <optional>

#include "menus/levels.h"
#include "platform/services.h"
#include "platform/vehicle.h"
#include "play/play_world.h"

namespace {

// A position and a turn about the y axis in degrees; expectAt takes the other two angles to be
// zero.
struct Spot {
  kb::Vec3 at;
  float yaw;
};

// Where the fixture scene puts things before the set-up moves them.
const Spot kSceneBus{{5, 0, 5}, 45};
// Each passenger has a place of its own, P1 at (1, 0, 1) turned 11 degrees and P4 at (4, 0, 4)
// turned 14, so a passenger moved by mistake or swapped with another is noticed.
Spot scenePassenger(int i) {
  float f = static_cast<float>(i);
  return {{f, 0, f}, 10 + f};
}

void expectAt(kb::GameObject& o, const Spot& s, const std::string& what) {
  SCOPED_TRACE(what);
  // This is the world position, while the angles below are local, so a turned parent would not
  // show in them. Positions may differ by a few units in the last place; angles have to match
  // exactly.
  kb::Vec3 p = o.transform().position();
  EXPECT_FLOAT_EQ(p.x, s.at.x);
  EXPECT_FLOAT_EQ(p.y, s.at.y);
  EXPECT_FLOAT_EQ(p.z, s.at.z);
  // Angles are set exactly as written, never brought into 0..360.
  EXPECT_EQ(o.transform().localEulerAngles().x, 0.f);
  // For level 3 this means -270.064 itself; the equivalent 89.936 would fail.
  EXPECT_EQ(o.transform().localEulerAngles().y, s.yaw);
  EXPECT_EQ(o.transform().localEulerAngles().z, 0.f);
}

// What one level should look like right after loading. The bus place serves for the driving camera
// too, since the set-up puts both at the same spot.
struct Row {
  int level;
  const char* sound;
  Spot bus;
  // How many seated passengers are shown, counted from the first: 2 shows Seated1 and Seated2 and
  // leaves the other two hidden.
  int seated;
  // Entry 0 belongs to P1 and entry 3 to P4. An empty {} in a row makes all four nullopt.
  std::array<std::optional<Spot>, 4> waiting;  // nullopt: left where the scene put it
};

// Transcribed from the level sheet: every level whose data differ in kind, and one level of
// each pair that shares its data with another.
const Row kRows[] = {
    {1,
     "Sounds/Offroad",
     {{985.24f, -28.77f, 553.22f}, 59.596f},
     0,
     {Spot{{1054.29f, -28.94212f, 741.116f}, 56.978f},
      Spot{{1053.815f, -28.94211f, 742.251f}, 63.045f}, std::nullopt, std::nullopt}},
    {2, "Sounds/Offroad", {{917.8f, -28.94212f, 655.5f}, -18.341f}, 2, {}},
    {3,
     "Sounds/Offroad",
     {{616.86f, -28.8f, 157.7f}, -270.064f},
     0,
     {std::nullopt, std::nullopt, Spot{{759.88f, -29.01f, 164.5f}, 174.883f},
      Spot{{761.39f, -29.01f, 164.11f}, 173.115f}}},
    {4,
     "Sounds/Offroad",
     {{985.24f, -28.77f, 553.22f}, 59.596f},
     0,
     {Spot{{1386.68f, -28.945f, 839.61f}, 230.016f}, Spot{{1387.7f, -28.95f, 838.51f}, -134.673f},
      Spot{{1067, -28.94212f, 724.86f}, 56.978f}, Spot{{1066.53f, -28.94211f, 726}, 63.045f}}},
    {5, "Sounds/Offroad", {{1322.36f, -28.95f, 642.17f}, -137.996f}, 4, {}},
    {6,
     "Sounds/Offroad",
     {{616.86f, -28.8f, 157.7f}, -270.064f},
     0,
     {std::nullopt, std::nullopt, Spot{{759.88f, -29.01f, 164.5f}, 174.883f},
      Spot{{761.39f, -29.01f, 164.11f}, 173.115f}}},
    {8,
     "Sounds/Offroad",
     {{1481.46f, -28.67f, 957.48f}, -359.929f},
     0,
     {Spot{{1349.79f, -28.951f, 1069.66f}, 0}, Spot{{1347.387f, -28.9489f, 1069.64f}, 0},
      Spot{{1348.61f, -28.955f, 1069.74f}, 0}, Spot{{1346.263f, -28.941f, 1069.839f}, 0}}},
    {9,
     "Sounds/Offroad",
     {{985.24f, -28.77f, 553.22f}, 59.596f},
     0,
     {Spot{{1388.45f, -28.93f, 838.772f}, 233.005f}, Spot{{1386.884f, -28.93f, 840.135f}, 225.166f},
      Spot{{1067, -28.94212f, 724.86f}, 56.978f}, Spot{{1066.53f, -28.94211f, 726}, 63.045f}}},
    {10,
     "Sounds/Offroad",
     {{1481.46f, -28.67f, 957.48f}, -359.929f},
     0,
     {Spot{{1349.79f, -28.951f, 1069.66f}, 0}, Spot{{1347.387f, -28.9489f, 1069.64f}, 0},
      Spot{{1348.61f, -28.955f, 1069.74f}, 0}, Spot{{1346.263f, -28.941f, 1069.839f}, 0}}},
    {11,
     "Sounds/City",
     {{901.12f, -29.44f, 2165.05f}, -0.199f},
     0,
     {Spot{{933.318f, -29.562f, 2280.42f}, 180}, Spot{{930.918f, -29.562f, 2280.4f}, 180},
      std::nullopt, std::nullopt}},
    {12, "Sounds/City", {{1476.61f, -29.57f, 2257.59f}, -90}, 2, {}},
    {13,
     "Sounds/City",
     {{901.12f, -29.44f, 2165.05f}, -0.199f},
     0,
     {std::nullopt, std::nullopt, Spot{{811.22f, -29.553f, 2131.396f}, 0},
      Spot{{809.163f, -29.543f, 2131.495f}, 0}}},
    {14,
     "Sounds/City",
     {{901.12f, -29.44f, 2165.05f}, -0.199f},
     0,
     {Spot{{769.252f, -29.479f, 2611.93f}, 90}, Spot{{769.26f, -29.49f, 2614.41f}, 90},
      Spot{{811.22f, -29.553f, 2131.396f}, 0}, Spot{{809.163f, -29.543f, 2131.495f}, 0}}},
    {15, "Sounds/City", {{774.0867f, -29.58f, 2327.91f}, 0}, 4, {}},
    {16,
     "Sounds/City",
     {{901.12f, -29.44f, 2165.05f}, -0.199f},
     0,
     {std::nullopt, std::nullopt, Spot{{930.85f, -29.49f, 2280.444f}, 180},
      Spot{{933.338f, -29.49f, 2280.444f}, 180}}},
    {19,
     "Sounds/City",
     {{901.12f, -29.44f, 2165.05f}, -0.199f},
     0,
     {Spot{{769.25f, -29.561f, 2338.781f}, 90}, Spot{{769.255f, -29.564f, 2336.34f}, 90},
      Spot{{811.22f, -29.553f, 2131.396f}, 0}, Spot{{809.163f, -29.543f, 2131.495f}, 0}}},
    {20,
     "Sounds/City",
     {{901.12f, -29.44f, 2165.05f}, -0.199f},
     0,
     {Spot{{933.76f, -29.572f, 2280.51f}, 180}, Spot{{932.952f, -29.571f, 2280.527f}, 180},
      Spot{{931.38f, -29.572f, 2280.48f}, 180}, Spot{{930.51f, -29.567f, 2280.51f}, 180}}},
};

using LevelSetup = PlayWorld;

TEST_F(LevelSetup, EachLevelPlacesBusCameraPassengersAndPlaysItsSound) {
  for (const Row& row : kRows) {
    SCOPED_TRACE("level " + std::to_string(row.level));
    // Every row needs a newly loaded scene: level 1 moves P1 and P2, and level 2 expects them back
    // at the places the scene gave them.
    play(row.level);
    EXPECT_EQ(played(), std::vector<std::string>{row.sound});
    expectAt(at("Bus"), row.bus, "bus");
    // The camera is placed at once although it stays inactive until the opening ends.
    expectAt(at("Cameras/Driving"), row.bus, "driving camera");
    for (int i = 1; i <= 4; ++i) {
      // Passengers count from 1 and the array from 0. In level 1, P2 takes its place from the row,
      // while P3 has none there and is expected at (3, 0, 3).
      const auto& want = row.waiting[static_cast<size_t>(i - 1)];
      expectAt(at("Passengers/P" + std::to_string(i)), want ? *want : scenePassenger(i),
               "passenger" + std::to_string(i));
      EXPECT_EQ(active("Bus/Seated" + std::to_string(i)), i <= row.seated) << "sittingp" << i;
    }
    // The scene has one level object more than the sheet has levels, so the loop runs to 21 to
    // prove that no other object is on.
    for (int l = 1; l <= 21; ++l)
      EXPECT_EQ(active("Levels/L" + std::to_string(l)), l == row.level) << "level object " << l;
  }
}

TEST_F(LevelSetup, PairedLevelsShareEveryPlace) {
  // Flattens a level into 36 placement numbers, six for each of six objects, followed by four seat
  // flags as 0 or 1, so that two levels can be compared in one step and without tolerance.
  auto snapshot = [this](int level) {
    play(level);
    std::vector<float> v;
    for (const char* p : {"Bus", "Cameras/Driving", "Passengers/P1", "Passengers/P2",
                          "Passengers/P3", "Passengers/P4"}) {
      kb::Vec3 pos = at(p).transform().position(), rot = at(p).transform().localEulerAngles();
      v.insert(v.end(), {pos.x, pos.y, pos.z, rot.x, rot.y, rot.z});
    }
    for (int i = 1; i <= 4; ++i) v.push_back(active("Bus/Seated" + std::to_string(i)));
    return v;
  };
  // Levels 7, 17 and 18 have no row in the table above; they are covered here by being equal to 9,
  // 19 and 20, which do.
  for (auto [a, b] : {std::pair{3, 6}, {7, 9}, {8, 10}, {17, 19}, {18, 20}})
    EXPECT_EQ(snapshot(a), snapshot(b)) << "levels " << a << " and " << b;
}

// The opening: level sound at once, the hand-over and the after-opening sound at 3 s.
TEST_F(LevelSetup, OpeningHandsOverAfterThreeSecondsWithTheLevelsSecondSound) {
  struct Case {
    int level;
    std::vector<std::string> atStart, atHandOver;
  };
  // The second sound goes with the seated passengers: levels 2 and 12 seat two and play Station, 5
  // and 15 seat four and play Drop. Levels 1 and 11 seat nobody and add no sound. With 0 and 21
  // the hand-over still happens, but in silence.
  const Case cases[] = {
      {2, {"Sounds/Offroad"}, {"Sounds/Station"}},
      {5, {"Sounds/Offroad"}, {"Sounds/Drop"}},
      {12, {"Sounds/City"}, {"Sounds/Station"}},
      {15, {"Sounds/City"}, {"Sounds/Drop"}},
      {1, {"Sounds/Offroad"}, {}},
      {11, {"Sounds/City"}, {}},
      {0, {}, {}},
      {21, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    play(c.level);
    // The reference belongs to the scene just loaded, so it is fetched again for each case and not
    // kept across play.
    auto& wheel = at("Bus").need<kb::VehicleController>("bus");
    EXPECT_EQ(played(), c.atStart);
    EXPECT_FALSE(wheel.steeringWheel());  // the scene starts it on
    // 179 frames of 1/60 s come to about 2.98 s, the last moment before the hand-over; the single
    // frame further down reaches 3 s.
    frames(179);
    EXPECT_TRUE(active("Cameras/Start"));
    EXPECT_FALSE(active("Cameras/Driving"));
    EXPECT_FALSE(active("Canvas/Controls"));
    EXPECT_FALSE(wheel.steeringWheel());
    // played reports what has started since it was last asked, so the opening sound read above is
    // not counted again.
    EXPECT_TRUE(played().empty());
    frames(1);
    EXPECT_FALSE(active("Cameras/Start"));
    EXPECT_TRUE(active("Cameras/Driving"));
    EXPECT_TRUE(active("Canvas/Controls"));
    EXPECT_TRUE(wheel.steeringWheel());
    EXPECT_EQ(played(), c.atHandOver);
  }
}

TEST_F(LevelSetup, PauseDelaysTheHandOverButALeftoverPauseDoesNot) {
  // Set before play, so that the set-up itself has to bring both back to 1; otherwise the opening
  // would never advance.
  world.setTimeScale(0);  // as a paused scene left it
  world.setMasterVolume(0);
  play(1);
  EXPECT_EQ(world.timeScale(), 1.f);
  EXPECT_EQ(world.masterVolume(), 1.f);
  seconds(1);
  world.setTimeScale(0);
  seconds(10);
  world.setTimeScale(1);
  // The ten seconds at scale 0 count for nothing: 60 frames before the pause and 119 after it make
  // 179, and the next one completes the 3 s.
  frames(119);
  EXPECT_FALSE(active("Canvas/Controls"));
  frames(1);
  EXPECT_TRUE(active("Canvas/Controls"));
}

// Numbers outside 1..20: the set-up goes as far as the level objects allow, and an entry
// beyond 20 still gets its livery. Arithmetic on the number never overflows.
TEST_F(LevelSetup, LevelNumbersOutsideTheSheet) {
  struct Case {
    int32_t level;
    bool hasObject;
  };
  // 21 is the one number here with a level object but no placement data, which separates what
  // depends on the object from what depends on the sheet. The two extremes would overflow if the
  // code subtracted from or added to the number without care.
  for (Case c :
       {Case{0, false}, {21, true}, {22, false}, {-1, false}, {INT_MIN, false}, {INT_MAX, false}}) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    // Colour 2 is blue, which the scene starts with hidden, so a visible Bus/Blue can only come
    // from the livery step.
    kb::Store::SetInt("color", 2);
    // The test library allows one capture of a stream at a time, so each round has to collect its
    // text before the next begins.
    testing::internal::CaptureStderr();
    play(c.level);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // an expected case, not a fault
    EXPECT_TRUE(played().empty());
    expectAt(at("Bus"), kSceneBus, "bus");
    for (int i = 1; i <= 4; ++i) {
      expectAt(at("Passengers/P" + std::to_string(i)), scenePassenger(i), "passenger");
      EXPECT_FALSE(active("Bus/Seated" + std::to_string(i)));
    }
    for (int l = 1; l <= 20; ++l) EXPECT_FALSE(active("Levels/L" + std::to_string(l)));
    EXPECT_EQ(active("Levels/L21"), c.hasObject);
    EXPECT_EQ(active("Bus/Blue"), c.hasObject) << "the livery is chosen only with a level object";
    // The wheel is switched off before the level number matters, and the hand-over below gives it
    // back even when nothing was placed.
    EXPECT_FALSE(at("Bus").need<kb::VehicleController>("bus").steeringWheel());
    seconds(3);
    EXPECT_TRUE(active("Canvas/Controls"));
    EXPECT_TRUE(active("Cameras/Driving"));
    EXPECT_TRUE(at("Bus").need<kb::VehicleController>("bus").steeringWheel());
  }
}

TEST_F(LevelSetup, LiveryFollowsTheStoredColour) {
  // Red, Red2, Blue, Blue2, White, White2; the scene shows red with the first white part.
  using Parts = std::array<bool, 6>;
  const Parts scene{true, true, false, false, true, false};
  struct Case {
    std::optional<int32_t> color;
    Parts shown;
  };
  // Colours 1 to 3 show their own pair and hide the other four parts; a missing or different value
  // leaves the scene alone. Colour 1 differs from the untouched scene in one part only: White goes
  // dark.
  const Case cases[] = {
      {std::nullopt, scene},
      {0, scene},
      {1, {true, true, false, false, false, false}},
      {2, {false, false, true, true, false, false}},
      {3, {false, false, false, false, true, true}},
      {4, scene},
      {-1, scene},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color ? "color " + std::to_string(*c.color) : std::string("no color"));
    // A new store keeps one case's colour out of the next. No colour means the key is absent,
    // which is not the same input as a stored 0, though both give the same result.
    world.setStore(kb::SqliteStore::inMemory());
    if (c.color) kb::Store::SetInt("color", *c.color);
    play(7);
    // The order has to match that of Parts, as the arrays are compared place by place.
    Parts got{active("Bus/Red"),   active("Bus/Red2"),  active("Bus/Blue"),
              active("Bus/Blue2"), active("Bus/White"), active("Bus/White2")};
    EXPECT_EQ(got, c.shown);
  }
}

// The scene's `player` only has its wheel switched off; from then on the object tagged "bus"
// is the one that is placed and handed the wheel.
TEST_F(LevelSetup, ThePlayerIsTheTaggedBusAfterTheFirstStep) {
  // The number has to be set before the scene loads, because the manager places the bus during
  // loading: the checks below run before any frame. Level 1 moves only the first two passengers,
  // so the scene needs no others.
  Levels::levelnum = 1;
  load(R"({"objects": [
    {"name": "Old", "components": [{"type": "VehicleController", "steeringWheel": true}]},
    {"name": "Bus", "tag": "bus", "components": [{"type": "VehicleController"}]},
    {"name": "L1", "active": false}, {"name": "P1"}, {"name": "P2"}, {"name": "Cam", "active": false},
    {"name": "Start"}, {"name": "Controls", "active": false},
    {"name": "Offroad", "components": [{"type": "SoundSource"}]},
    {"name": "Manager", "components": [{"type": "levelmanger", "levels": ["L1"], "player": "Old",
      "passenger1": "P1", "passenger2": "P2", "drvcam": "Cam", "startcam": "Start",
      "control": "Controls", "offraod": "Offroad"}]}]})");
  auto& old = at("Old");
  auto& bus = at("Bus");
  // Old starts with its wheel on, so finding it off shows that the set-up reached the object named
  // as player. The positions then show that the tagged bus was moved to level 1's start and Old
  // was left at the origin.
  EXPECT_FALSE(old.need<kb::VehicleController>("old").steeringWheel());
  EXPECT_FLOAT_EQ(bus.transform().position().x, 985.24f);
  EXPECT_FLOAT_EQ(old.transform().position().x, 0.f);
  seconds(3);
  // Both wheels are off by now, so the hand-over turning on just one of them shows which object it
  // treats as the player.
  EXPECT_TRUE(bus.need<kb::VehicleController>("bus").steeringWheel());
  EXPECT_FALSE(old.need<kb::VehicleController>("old").steeringWheel());
}

}  // namespace
