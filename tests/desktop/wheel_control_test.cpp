// The on-screen steering wheel: a drag round its centre steers, letting go springs it back,
// and it takes presses only while the steering-wheel mode is on.
#include "app/desktop/wheel_control.h"

#include <gtest/gtest.h>

#include "engine/input_model.h"
#include "engine/world_fixture.h"
#include "platform/world.h"

namespace {

struct WheelControlTest : WorldTest {
  kb::desk::SteeringWheelControl wheel;
  kb::VehicleController* vc = nullptr;
  float cx = 0, cy = 0, r = 0;
  void SetUp() override {
    WorldTest::SetUp();
    load(R"({"objects": [
      {"name": "Bus", "components": [{"type": "VehicleController"}], "children": [
        {"name": "Cam", "position": [0, 5, -14], "components": [{"type": "Camera", "depth": 1}]}]}
    ]})");
    world.screenWidth = 1280;
    world.screenHeight = 720;
    vc = obj("Bus")->get<kb::VehicleController>();
    vc->SteeringWheelOn();
    kb::ui::Box b = kb::desk::SteeringWheelControl::box(world);
    cx = b.x + b.w / 2;
    cy = b.y + b.h / 2;
    r = b.w / 2;
  }
  void step() {
    world.frame(1.0 / 60);
    wheel.update(world, 1.0f / 60, kb::mainCamera());
  }
};

TEST_F(WheelControlTest, ADragRoundTheCentreSteersAndLettingGoSpringsBack) {
  world.pointerDown(cx + r * 0.8f, cy);  // on the rim, to the right of the centre
  step();
  EXPECT_TRUE(wheel.dragging());
  EXPECT_FLOAT_EQ(vc->wheelSteer, 0);
  // A quarter turn clockwise on the screen (down is +y): two thirds of the wheel's lock.
  world.pointerMove(cx + r * 0.6f, cy + r * 0.6f);
  step();
  world.pointerMove(cx, cy + r * 0.8f);
  step();
  EXPECT_NEAR(vc->wheelSteer, 90 / kb::desk::SteeringWheelControl::kTurn, 1e-3);
  // On clockwise past the lock: it stays at full lock; a quarter back takes that much off.
  for (auto [x, y] : {std::pair{-0.8f, 0.0f}, {0, -0.8f}}) {
    world.pointerMove(cx + r * x, cy + r * y);
    step();
  }
  EXPECT_FLOAT_EQ(vc->wheelSteer, 1);
  world.pointerMove(cx - r * 0.8f, cy);
  step();
  EXPECT_NEAR(vc->wheelSteer, 1 - 90 / kb::desk::SteeringWheelControl::kTurn, 1e-3);
  world.pointerUp();
  step();
  EXPECT_FALSE(wheel.dragging());
  float before = vc->wheelSteer;
  step();
  EXPECT_LT(vc->wheelSteer, before) << "springs back";
  for (int i = 0; i < 20; ++i) step();
  EXPECT_EQ(vc->wheelSteer, 0) << "straight ahead a third of a second after letting go";
}

TEST_F(WheelControlTest, ASecondFingerSteersWhileTheFirstHoldsAPedal) {
  world.input().fingerDown(70, 1200, 650);  // the pedal's finger: pointer 0
  step();
  EXPECT_FALSE(wheel.dragging());
  world.input().fingerDown(71, cx + r * 0.8f, cy);
  step();
  EXPECT_TRUE(wheel.dragging());
  world.input().fingerMove(71, cx + r * 0.6f, cy + r * 0.6f);
  world.input().fingerMove(70, 1190, 640);  // the other finger moving changes nothing
  step();
  EXPECT_NEAR(vc->wheelSteer, 45 / kb::desk::SteeringWheelControl::kTurn, 1e-3);
  world.input().fingerUp(71);
  step();
  EXPECT_FALSE(wheel.dragging()) << "let go although the pedal is still held";
}

TEST_F(WheelControlTest, TakesNoPressOutsideItOrWhileTheModeIsOff) {
  world.pointerDown(cx + r * 1.3f, cy);
  step();
  EXPECT_FALSE(wheel.dragging()) << "beside the wheel";
  world.pointerUp();
  step();
  vc->SteeringWheelOff();
  EXPECT_EQ(kb::desk::SteeringWheelControl::shown(world, kb::mainCamera()), nullptr);
  world.pointerDown(cx + r * 0.8f, cy);
  step();
  world.pointerMove(cx, cy + r * 0.8f);
  step();
  EXPECT_FALSE(wheel.dragging());
  EXPECT_EQ(vc->wheelSteer, 0);
}

}  // namespace
