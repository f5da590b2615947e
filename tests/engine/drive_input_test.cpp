// Keys, gamepads and the device's tilt into the vehicle controllers, without taking over the
// on-screen controls.
#include "engine/drive_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/runtime.h"
#include "engine/input_model.h"
#include "engine/pedal.h"
#include "engine/physics.h"
#include "engine/settings.h"
#include "engine/store.h"
#include "engine/world_fixture.h"

namespace {

// Both brace lists in a row are positional: want reads throttle, steer, brake, so {-1, -1, 0} is
// full reverse with full left lock and no brake.
struct CombineCase {
  const char* what;
  kb::DriveControls in;
  kb::DriveInput want;
};

TEST(DriveInput, KeysAndPadCombineIntoClampedInputs) {
  auto keys = [](bool up, bool down, bool left, bool right, bool brake) {
    kb::DriveControls c;
    c.up = up, c.down = down, c.left = left, c.right = right, c.brake = brake;
    return c;
  };
  // Leaves the key fields at their defaults, so a pad row measures the stick and triggers alone.
  auto pad = [](float stick, float fwd, float rev) {
    kb::DriveControls c;
    c.stickX = stick, c.forwardTrigger = fwd, c.reverseTrigger = rev;
    return c;
  };
  // Key and pad would add up to 2 for the throttle and 1.8 for the steer, so this row fails if the
  // sum is not held to 1.
  kb::DriveControls both = keys(true, false, false, true, false);
  both.stickX = 0.8f;
  both.forwardTrigger = 1;
  // The half-way stick row pins the rescaling past the dead zone: with a dead zone of 0.15, (0.575
  // - 0.15) / 0.85 = 0.5. Without rescaling the steer would jump as the stick leaves the zone.
  const CombineCase cases[] = {
      {"nothing held", {}, {0, 0, 0}},
      {"up and right", keys(true, false, false, true, false), {1, 1, 0}},
      {"down and left: reverse", keys(false, true, true, false, false), {-1, -1, 0}},
      {"up and down cancel", keys(true, true, false, false, false), {0, 0, 0}},
      {"space brakes", keys(false, false, false, false, true), {0, 0, 1}},
      {"stick inside the dead zone", pad(0.1f, 0, 0), {0, 0, 0}},
      {"stick full left", pad(-1, 0, 0), {0, -1, 0}},
      {"stick half way, past the dead zone", pad(0.575f, 0, 0), {0, 0.5f, 0}},
      {"triggers: forward minus reverse", pad(0, 0.75f, 0.25f), {0.5f, 0, 0}},
      {"keys and pad together stay in range", both, {1, 1, 0}},
  };
  for (const CombineCase& c : cases) {
    kb::DriveInput got = kb::combine(c.in);
    EXPECT_NEAR(got.throttle, c.want.throttle, 1e-5) << c.what;
    EXPECT_NEAR(got.steer, c.want.steer, 1e-5) << c.what;
    EXPECT_NEAR(got.brake, c.want.brake, 1e-5) << c.what;
  }
}

using DriveMapperTest = WorldTest;

// Three controllers that differ in being enabled and being active, so one apply call shows which
// of them the mapper writes to.
const char* kBuses = R"({"objects": [
  {"name": "Bus", "components": [{"type": "VehicleController"}]},
  {"name": "Parked", "components": [{"type": "VehicleController", "enabled": false}]},
  {"name": "Away", "active": false, "components": [{"type": "VehicleController"}]}
]})";

// One mapper serves the whole test because the release depends on what it did before: an idle call
// writes zeros if the call before it drove the bus, and otherwise leaves the fields alone.
TEST_F(DriveMapperTest, WritesWhileKeysAreHeldAndLetsGoOnce) {
  load(kBuses);
  auto* bus = obj("Bus")->get<kb::VehicleController>();
  auto* parked = obj("Parked")->get<kb::VehicleController>();
  auto* away = obj("Away")->get<kb::VehicleController>();
  kb::DriveMapper mapper;

  bus->throttle = 0.3f;  // an on-screen pedal holds it
  mapper.apply(world, {});
  EXPECT_FLOAT_EQ(bus->throttle, 0.3f) << "idle keys leave the on-screen controls alone";

  mapper.apply(world, {1, -0.5f, 0});
  EXPECT_FLOAT_EQ(bus->throttle, 1);
  EXPECT_FLOAT_EQ(bus->steer, -0.5f);
  EXPECT_FLOAT_EQ(bus->wheelSteer, 0)
      << "steering-wheel mode off: the wheel input is not the keys'";
  EXPECT_FLOAT_EQ(parked->throttle, 0) << "a disabled controller is not driven";
  EXPECT_FLOAT_EQ(away->throttle, 0) << "nor one that is out of the scene";

  bus->SteeringWheelOn();
  mapper.apply(world, {1, 0.25f, 0});
  EXPECT_FLOAT_EQ(bus->wheelSteer, 0.25f) << "keys steer in steering-wheel mode too";

  // The first idle call after a held one is the release. The second one below must not write
  // again, or it would wipe the 0.6 set in between.
  mapper.apply(world, {});
  EXPECT_FLOAT_EQ(bus->throttle, 0) << "letting go releases the bus";
  EXPECT_FLOAT_EQ(bus->steer, 0);
  bus->throttle = 0.6f;
  mapper.apply(world, {});
  EXPECT_FLOAT_EQ(bus->throttle, 0.6f) << "and then leaves it to the on-screen controls again";
}

// Held steering over time: (target, seconds) steps one after another from the centre.
struct RampCase {
  const char* what;
  float speed;
  // The sign of the target is the side, so going from 1 to -1 crosses the centre.
  std::vector<std::pair<float, float>> held;  // target, seconds held
  float want;
};

TEST(SteerRamp, TurnsInSteadilyAndComesBackQuicker) {
  const RampCase cases[] = {
      {"a tap turns in a little", 0, {{1, 0.1f}}, 1.0f / 6},
      {"half lock in 0.3 s", 0, {{1, 0.3f}}, 0.5f},
      {"full lock in 0.6 s", 0, {{-1, 0.6f}}, -1},
      {"and no further", 0, {{1, 2}}, 1},
      {"back to the centre in 0.2 s", 0, {{1, 1}, {0, 0.2f}}, 0},
      {"half way back in 0.1 s", 0, {{1, 1}, {0, 0.1f}}, 0.5f},
      {"to less lock at the quick rate", 0, {{1, 1}, {0.5f, 0.1f}}, 0.5f},
      {"the other way: through the centre, then turning in", 0, {{1, 1}, {-1, 0.5f}}, -0.5f},
      {"a half-way stick is reached and held", 0, {{0.4f, 1}}, 0.4f},
      {"at 12 m/s turning in takes twice as long", 12, {{1, 0.6f}}, 0.5f},
      {"at speed it still comes back as quickly", 12, {{1, 3}, {0, 0.2f}}, 0},
  };
  const float dt = 1.0f / 60;
  for (const RampCase& c : cases) {
    kb::SteerRamp r;
    // The holds run on one ramp, each starting from where the last left the steer. Seconds are
    // rounded to frames because a quotient such as 0.3 / dt may come out just under 18, and a bare
    // cast would then lose a frame.
    for (auto [target, seconds] : c.held)
      for (int f = 0; f < static_cast<int>(std::lround(seconds / dt)); ++f)
        r.step(target, dt, c.speed);
    EXPECT_NEAR(r.steer, c.want, 1e-3) << c.what;
  }
}

// Here the ramp's output goes through to the controller, so letting go of the key is not the same
// as letting go of the bus: the mapper keeps writing until the steer is back at the centre.
TEST_F(DriveMapperTest, DrivesWithTheRampAndLetsGoOnceCentred) {
  load(kBuses);
  auto* bus = obj("Bus")->get<kb::VehicleController>();
  kb::DriveMapper mapper;
  const float dt = 1.0f / 60;
  for (int f = 0; f < 18; ++f) mapper.drive(world, {1, 1, 0}, dt);
  EXPECT_NEAR(bus->steer, 0.5f, 1e-3) << "0.3 s of a held key";
  EXPECT_FLOAT_EQ(bus->throttle, 1) << "throttle is not ramped";
  // One frame back takes off 5 / 60, from 0.5 to about 0.417, which is why the bound is 0.4. Five
  // more frames reach the centre, and the loop's sixth leaves room for rounding.
  mapper.drive(world, {}, dt);
  EXPECT_GT(bus->steer, 0.4f) << "let go: still coming back";
  for (int f = 0; f < 6; ++f) mapper.drive(world, {}, dt);
  EXPECT_FLOAT_EQ(bus->steer, 0);
  bus->steer = -0.7f;  // the on-screen wheel
  mapper.drive(world, {}, dt);
  EXPECT_FLOAT_EQ(bus->steer, -0.7f) << "centred and idle: the on-screen controls own it";

  bus->speed = 12;  // read back from the bus as the mapper writes to it
  // A frame of braking makes the mapper write, and so read the speed, before the steering key goes
  // down. The 36 frames after it then turn in at the slower rate, 1 / 72 each, to 0.5.
  mapper.drive(world, {0, 0, 1}, dt);
  for (int f = 0; f < 36; ++f) mapper.drive(world, {0, 1, 0}, dt);
  EXPECT_NEAR(bus->steer, 0.5f, 0.02f) << "0.6 s at 12 m/s";
}

}  // namespace

// The on-screen pedals drive through the same way as the keys: a finger on the accelerator
// while another holds the brake gives both, and lifting them lets the bus roll.
TEST_F(DriveMapperTest, FingersOnThePedalsDriveAndBrakeWhileTheyHold) {
  load(R"({"objects": [
    {"name": "Bus", "components": [{"type": "VehicleController"}]},
    {"name": "Gas", "components": [
      {"type": "Rect", "anchor": [0, 0], "size": [100, 100], "offset": [0, 0],
       "pivot": [0, 0]},
      {"type": "Button"}, {"type": "Pedal", "input": "throttle"}]},
    {"name": "Brake", "components": [
      {"type": "Rect", "anchor": [0, 0], "size": [100, 100], "offset": [200, 0],
       "pivot": [0, 0]},
      {"type": "Button"}, {"type": "Pedal", "input": "brake"}]},
    {"name": "Other", "components": [
      {"type": "Rect", "anchor": [0, 0], "size": [100, 100], "offset": [400, 0],
       "pivot": [0, 0]},
      {"type": "Button"}]}
  ]})");
  world.input().setScreenSize(1280, 720);
  auto& vc = *world.findPath("Bus")->get<kb::VehicleController>();
  kb::DriveMapper mapper;
  // The key input is empty and no world frame is run, so what reaches the controller here must
  // come from the fingers by way of the mapper.
  auto frame = [&] { mapper.drive(world, {}, 1.0f / 60); };

  world.input().fingerDown(11, 50, 50);  // on the accelerator
  frame();
  EXPECT_EQ(vc.throttle, 1);
  EXPECT_EQ(vc.brake, 0);
  // The accelerator finger stays down, so this also checks that braking does not cut the throttle.
  world.input().fingerDown(12, 250, 50);  // a second finger on the brake
  frame();
  EXPECT_EQ(vc.throttle, 1);
  EXPECT_EQ(vc.brake, 1);
  world.input().fingerUp(11);
  world.input().fingerUp(12);
  frame();
  EXPECT_EQ(vc.throttle, 0) << "let go: the bus rolls";
  EXPECT_EQ(vc.brake, 0);
  world.input().fingerDown(13, 450, 50);  // a button that is no pedal
  frame();
  EXPECT_EQ(vc.throttle, 0);
  // The name is changed on a pedal that has already worked, so the mapper must go by its present
  // value and not by one kept from the first press.
  world.findPath("Gas")->get<kb::Pedal>()->input = "nitro";
  world.input().fingerDown(14, 50, 50);
  frame();
  EXPECT_EQ(vc.throttle, 0) << "a pedal that names no input does nothing";
}

namespace {

// Gravity of a device rolled `deg` degrees (positive: the picture's top leans right) with the
// picture turned `screen` degrees on it, upright otherwise.
kb::Vec3 rolled(float deg, int screen) {
  // For example, 20 degrees of roll on a picture turned 90 gives up = 9.22 and right = -3.35,
  // which land on the device's axes as x = 9.22 and y = 3.35.
  float r = deg / 57.29578f, a = static_cast<float>(screen) / 57.29578f;
  float up = 9.80665f * std::cos(r), right = -9.80665f * std::sin(r);
  // up along (sin a, cos a) and right along (cos a, -sin a), in the device's axes
  return {up * std::sin(a) + right * std::cos(a), up * std::cos(a) - right * std::sin(a), 0};
}

TEST(TiltSteer, RollIsThePicturesWhicheverWayTheDeviceIsHeld) {
  struct Case {
    const char* what;
    kb::Vec3 gravity;
    int screen;
    float roll;
  };
  // The row leaning back has half of gravity in the screen's plane, split by the cosine and sine
  // of 20 degrees, and the rest along z: the roll must come from the direction in the plane, not
  // the strength. Lying flat leaves a pull of just 0.5 in the plane, too weak to give a direction,
  // so 0 is expected.
  const Case cases[] = {
      {"upright, level", {0, 9.8f, 0}, 0, 0},
      {"landscape, top to the left, level", {9.8f, 0, 0}, 90, 0},
      {"landscape, top to the right, level", {-9.8f, 0, 0}, 270, 0},
      {"landscape left, rolled right", rolled(20, 90), 90, 20},
      {"landscape left, rolled left", rolled(-30, 90), 90, -30},
      {"landscape right, rolled right", rolled(20, 270), 270, 20},
      {"upside down, rolled left", rolled(-10, 180), 180, -10},
      {"leaning back half way, rolled right",
       {9.8f * 0.5f * 0.9397f, 9.8f * 0.5f * 0.342f, 8.5f},
       90,
       20},
      {"lying flat, a little noise", {0.4f, -0.3f, 9.8f}, 90, 0},
      {"no reading at all", {0, 0, 0}, 0, 0},
      {"a broken reading", {NAN, 9.8f, 0}, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(kb::TiltSteer::roll(c.gravity, c.screen), c.roll, 0.01f) << c.what;
}

// The roll is taken as a share of 35 degrees, then the dead zone is cut off and the rest stretched
// back to full range. 5 degrees is 0.143, under the 0.15 zone; 20 degrees is 0.571, which becomes
// 0.421 / 0.85 = 0.496. Sensitivity multiplies, so 10 degrees at 2 counts as 20.
TEST(TiltSteer, DeadZoneAndSensitivityShapeTheRollAndTheSteerEases) {
  EXPECT_FLOAT_EQ(kb::TiltSteer::target(5, 0.15f, 1), 0) << "inside the dead zone";
  EXPECT_NEAR(kb::TiltSteer::target(20, 0.15f, 1), (20.0f / 35 - 0.15f) / 0.85f, 1e-5f);
  EXPECT_FLOAT_EQ(kb::TiltSteer::target(-35, 0.15f, 1), -1) << "full lock at 35 degrees";
  EXPECT_FLOAT_EQ(kb::TiltSteer::target(-90, 0, 1), -1) << "clamped";
  EXPECT_NEAR(kb::TiltSteer::target(10, 0, 2), 20.0f / 35, 1e-5f);

  kb::TiltSteer s;
  float after = 0;
  for (int i = 0; i < 6; ++i) after = s.step(1, 1.0f / 60);  // a tenth of a second
  EXPECT_GT(after, 0.5f) << "follows the hand within a tenth of a second";
  EXPECT_LT(after, 0.95f) << "but a jolt of one frame does not swing the wheel";
  for (int i = 0; i < 60; ++i) s.step(1, 1.0f / 60);
  EXPECT_FLOAT_EQ(s.steer, 1);
  // The ten-second step gives the easing time to finish, so exactly 0 can be asked for. A NaN let
  // through would stay in the steer and spoil the steps after it.
  EXPECT_FLOAT_EQ(s.step(NAN, 10), 0) << "a broken target centres";
}

// The game's first level with real physics, as the front end drives it: the keys' mapper
// holds the throttle while the tilt steers.
struct LevelDrive {
  kb::World world;
  LevelDrive(const char* steering) {
    world.echoLog = false;
    world.resetProcessState();
    world.contentDir = kb::findContentDir();
    world.setSceneList(kb::readSceneList(world.contentDir));
    world.setStore(kb::SqliteStore::inMemory());
    // Stored before the scene loads, so the level starts with this choice. The store is in memory,
    // which keeps a setting from one run out of the next.
    world.store()->setString("settings.steering", steering);
    world.setPhysics(std::make_unique<kb::BulletPhysics>());
    *kb::World::processInt("levelnum") = 1;
    world.loadSceneNow("gameplay");
  }
  ~LevelDrive() {
    // The scene goes first, while the physics it ran on still exists.
    world.unloadScene();
    world.setPhysics(nullptr);
  }
  // Degrees the bus turns in 3 s at full throttle, positive to the right key's side.
  float turn(float keySteer, std::optional<float> tiltDegrees) {
    const double dt = 1.0 / 60;
    for (int i = 0; i < 210; ++i) world.frame(dt);  // the opening: the wheel mode goes on
    EXPECT_TRUE(world.callOperation("changecontrol.hidesteering", nullptr, false, 0));
    if (tiltDegrees) world.input().setAccelerometer(rolled(*tiltDegrees, 90), 90);
    kb::GameObject* bus = world.findWithTag("bus");
    EXPECT_NE(bus, nullptr);
    // gtest's ASSERT macros need a function returning void, so this one records the failure and
    // leaves by hand before the pointer is used.
    if (!bus) return 0;
    auto heading = [bus] {
      kb::Vec3 f = bus->transform().forward();
      return std::atan2(f.x, f.z) * 57.29578f;
    };
    float from = heading();
    kb::DriveMapper keys;
    for (int i = 0; i < 180; ++i) {
      // The controls are written before the world steps, so each frame is simulated with that
      // frame's input.
      keys.drive(world, {1, keySteer, 0}, static_cast<float>(dt));
      world.frame(dt);
    }
    float turned = heading() - from;
    // Headings jump at 180 degrees: going from 170 to -170 subtracts to -340, which this turns
    // into 20. It holds as long as the bus turns less than half a circle.
    return turned > 180 ? turned - 360 : turned < -180 ? turned + 360 : turned;
  }
};

TEST(TiltSteer, TheTiltSteersTheBusOnARealLevelOnlyWhenChosen) {
  // The key's turn is measured first, and its sign tells which way is right, so the rows below
  // need no assumption about the heading's direction. The ASSERT matters because the sign of a
  // turn near 0 would mean nothing.
  float right = LevelDrive("buttons").turn(0.5f, std::nullopt);
  ASSERT_GT(std::fabs(right), 5) << "the right key turns the bus";
  struct Case {
    const char* steering;
    float tilt;
    int side;  // 1: as the right key, -1: the other way, 0: straight on
  };
  // An unknown steering value must act as buttons do, which leaves the tilt without effect.
  const Case cases[] = {
      {"tilt", 25, 1}, {"tilt", -25, -1}, {"buttons", 25, 0}, {"tilted", 25, 0},  // bad: buttons
  };
  for (const Case& c : cases) {
    float t = LevelDrive(c.steering).turn(0, c.tilt);
    if (c.side == 0)
      EXPECT_LT(std::fabs(t), 1) << c.steering << " " << c.tilt;
    else
      EXPECT_GT(t * static_cast<float>(c.side) * (right > 0 ? 1 : -1), 5)
          << c.steering << " " << c.tilt << ": turned " << t;
  }
}

}  // namespace

namespace {

struct TiltSettingsTest : WorldTest {};

// The tilt follows the player's choice, dead zone and sensitivity as soon as the store holds
// new ones, however long it steered by the old.
TEST_F(TiltSettingsTest, EachChangeOfTheSettingsTakesAtTheNextFrame) {
  load(R"({"objects": [{"name": "Bus", "components": [{"type": "VehicleController"}]}]})");
  auto& vc = *obj("Bus")->get<kb::VehicleController>();
  kb::StoreBackend* store = world.store();
  world.input().setAccelerometer(rolled(20, 90), 90);
  // The expected steers are worked out from the roll as the code reads it, so rounding in the
  // made-up gravity does not count against the result.
  const float roll = kb::TiltSteer::roll(rolled(20, 90), 90);
  // The store holds text in percent: "15" is a dead zone of 0.15 and "200" a sensitivity of 2. The
  // first row comes back after the buttons row to show that the tilt takes hold again after being
  // switched off.
  struct Case {
    const char* steering;
    const char* deadZone;
    const char* sensitivity;
    float steer;  // once settled
  } cases[] = {
      {"tilt", "15", "100", kb::TiltSteer::target(roll, 0.15f, 1)},
      {"buttons", "15", "100", 0},
      {"tilt", "15", "100", kb::TiltSteer::target(roll, 0.15f, 1)},
      {"tilt", "30", "100", kb::TiltSteer::target(roll, 0.3f, 1)},
      {"tilt", "30", "200", kb::TiltSteer::target(roll, 0.3f, 2)},
      {"tilt", "0", "50", kb::TiltSteer::target(roll, 0, 0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.steering) + " " + c.deadZone + " " + c.sensitivity);
    kb::settings::set(store, "settings.steering", c.steering);
    kb::settings::set(store, "settings.deadzone", c.deadZone);
    kb::settings::set(store, "settings.sensitivity", c.sensitivity);
    // A second of frames lets the eased steer settle before it is compared. In the buttons row it
    // must also fall back to 0 from the tilt's last value.
    frames(60);
    EXPECT_NEAR(vc.steer, c.steer, 1e-4f);
  }
  // With a roll inside the dead zone the tilt row would expect 0 just as the buttons row does, and
  // the comparison could pass with the tilt doing nothing.
  ASSERT_GT(kb::TiltSteer::target(roll, 0.15f, 1), 0.1f) << "the roll is past the dead zones";
}

}  // namespace
