// Keys and gamepads into the vehicle controllers, without taking over the on-screen controls.
#include "engine/drive_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/pedal.h"
#include "engine/world_fixture.h"

namespace {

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
  auto pad = [](float stick, float fwd, float rev) {
    kb::DriveControls c;
    c.stickX = stick, c.forwardTrigger = fwd, c.reverseTrigger = rev;
    return c;
  };
  kb::DriveControls both = keys(true, false, false, true, false);
  both.stickX = 0.8f;
  both.forwardTrigger = 1;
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

const char* kBuses = R"({"objects": [
  {"name": "Bus", "components": [{"type": "VehicleController"}]},
  {"name": "Parked", "components": [{"type": "VehicleController", "enabled": false}]},
  {"name": "Away", "active": false, "components": [{"type": "VehicleController"}]}
]})";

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
    for (auto [target, seconds] : c.held)
      for (int f = 0; f < static_cast<int>(std::lround(seconds / dt)); ++f)
        r.step(target, dt, c.speed);
    EXPECT_NEAR(r.steer, c.want, 1e-3) << c.what;
  }
}

TEST_F(DriveMapperTest, DrivesWithTheRampAndLetsGoOnceCentred) {
  load(kBuses);
  auto* bus = obj("Bus")->get<kb::VehicleController>();
  kb::DriveMapper mapper;
  const float dt = 1.0f / 60;
  for (int f = 0; f < 18; ++f) mapper.drive(world, {1, 1, 0}, dt);
  EXPECT_NEAR(bus->steer, 0.5f, 1e-3) << "0.3 s of a held key";
  EXPECT_FLOAT_EQ(bus->throttle, 1) << "throttle is not ramped";
  mapper.drive(world, {}, dt);
  EXPECT_GT(bus->steer, 0.4f) << "let go: still coming back";
  for (int f = 0; f < 6; ++f) mapper.drive(world, {}, dt);
  EXPECT_FLOAT_EQ(bus->steer, 0);
  bus->steer = -0.7f;  // the on-screen wheel
  mapper.drive(world, {}, dt);
  EXPECT_FLOAT_EQ(bus->steer, -0.7f) << "centred and idle: the on-screen controls own it";

  bus->speed = 12;  // read back from the bus as the mapper writes to it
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
  auto frame = [&] { mapper.drive(world, {}, 1.0f / 60); };

  world.input().fingerDown(11, 50, 50);  // on the accelerator
  frame();
  EXPECT_EQ(vc.throttle, 1);
  EXPECT_EQ(vc.brake, 0);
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
  world.findPath("Gas")->get<kb::Pedal>()->input = "nitro";
  world.input().fingerDown(14, 50, 50);
  frame();
  EXPECT_EQ(vc.throttle, 0) << "a pedal that names no input does nothing";
}
