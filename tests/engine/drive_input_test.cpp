// Keys and gamepads into the vehicle controllers, without taking over the on-screen controls.
#include "engine/drive_input.h"

#include <gtest/gtest.h>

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

}  // namespace
