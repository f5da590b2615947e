// Several pointers at once: fingers by the platform's ids, each holding its own button, and
// the presses game code sees frame by frame.
#include "engine/input_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/world_fixture.h"

namespace {

// Two buttons, A on the left half of the screen and B on the right; each shows a mark while
// held and another once clicked.
const char* kTwoButtons = R"({"objects": [
  {"name": "Canvas", "children": [
    {"name": "A", "components": [
      {"type": "Rect", "anchor": [0, 0], "pivot": [0, 0], "size": [640, 720]}, {"type": "Image"},
      {"type": "Button", "onDown": [{"activate": "AHeld"}], "onClick": [{"activate": "AClick"}],
       "onUp": [{"deactivate": "AHeld"}]}]},
    {"name": "B", "components": [
      {"type": "Rect", "anchor": [1, 0], "pivot": [1, 0], "size": [640, 720]}, {"type": "Image"},
      {"type": "Button", "onDown": [{"activate": "BHeld"}], "onClick": [{"activate": "BClick"}],
       "onUp": [{"deactivate": "BHeld"}]}]}]},
  {"name": "AHeld", "active": false}, {"name": "AClick", "active": false},
  {"name": "BHeld", "active": false}, {"name": "BClick", "active": false}]})";

struct InputModelTest : WorldTest {
  kb::InputModel& input() { return world.input(); }
  bool on(const char* path) { return obj(path)->activeSelf(); }
};

TEST_F(InputModelTest, EachFingerHoldsItsOwnButtonUntilItIsLifted) {
  load(kTwoButtons);
  EXPECT_EQ(input().fingerDown(7001, 100, 100), 0) << "a lone finger is the primary pointer";
  EXPECT_EQ(input().fingerDown(-5, 1000, 100), 1) << "the next takes the lowest free id";
  EXPECT_TRUE(on("AHeld"));
  EXPECT_TRUE(on("BHeld"));
  EXPECT_EQ(input().holderOf(*obj("Canvas/A")->get<kb::Button>())->id, 0);
  EXPECT_EQ(input().holderOf(*obj("Canvas/B")->get<kb::Button>())->id, 1);

  input().fingerMove(-5, 1100, 300);  // a drag moves only its own pointer
  EXPECT_FLOAT_EQ(input().pointerX(1), 1100);
  EXPECT_FLOAT_EQ(input().pointerX(0), 100);

  input().fingerUp(7001);
  EXPECT_FALSE(on("AHeld"));
  EXPECT_TRUE(on("AClick"));
  EXPECT_TRUE(on("BHeld")) << "the other finger still holds its button";
  EXPECT_FALSE(input().pointerHeld(0));
  EXPECT_TRUE(input().pointerHeld(1));

  EXPECT_EQ(input().fingerDown(42, 200, 700), 0) << "a lifted finger's id is free again";
  EXPECT_TRUE(input().pointerHeld(0));
  input().fingerUp(42);
  input().fingerUp(42);  // a second lift of the same finger is nothing
  input().fingerMove(42, 5, 5);
  EXPECT_FLOAT_EQ(input().pointerX(0), 200);
  obj("AClick")->SetActive(false);

  input().fingerMove(-5, 300, 300);  // slid over to A: B is let go without its click
  input().fingerUp(-5);
  EXPECT_FALSE(on("BHeld"));
  EXPECT_FALSE(on("BClick"));
  EXPECT_FALSE(on("AHeld")) << "a release lands on the button it went down on, not another";
}

TEST_F(InputModelTest, APressIsSeenInTheFrameAfterItByItsOwnPointerOnly) {
  load(kTwoButtons);
  input().pointerDown(2, 900, 600);
  EXPECT_FALSE(input().pointerWentDown(2)) << "not before the next frame's input step";
  frames(1);
  EXPECT_TRUE(input().pointerWentDown(2));
  EXPECT_FALSE(input().pointerWentDown(0));
  EXPECT_FALSE(world.pointerWentDown()) << "the single-pointer calls read pointer 0";
  frames(1);
  EXPECT_FALSE(input().pointerWentDown(2)) << "holding is not a new press";
  EXPECT_TRUE(input().pointerHeld(2));

  // Down and up between two frames still counts as a press.
  input().pointerDown(0, 10, 10);
  input().pointerUp(0);
  frames(1);
  EXPECT_TRUE(world.pointerWentDown());
  EXPECT_FALSE(world.pointerHeld());
}

TEST_F(InputModelTest, ADownOnAPointerAlreadyHeldReleasesItsButtonFirst) {
  load(kTwoButtons);
  input().pointerDown(0, 100, 100);
  input().pointerDown(0, 1000, 100);  // the up of the first press was lost
  EXPECT_FALSE(on("AHeld")) << "the first button is not left held";
  EXPECT_TRUE(on("BHeld"));
  input().pointerUp(0);
  EXPECT_FALSE(on("BHeld"));
  EXPECT_TRUE(on("BClick"));
}

}  // namespace

namespace {

// What a browser without a sensor sends, and broken values, make no accelerometer; a real
// reading does, and the steering choice's button then takes presses.
TEST_F(InputModelTest, OnlyARealReadingMakesAnAccelerometer) {
  load(R"({"objects": [{"name": "Steer", "components": [
    {"type": "Button", "onClick": [{"setting": "settings.steering"}]}],
    "children": [{"name": "Label", "components": [{"type": "Text"}]}]}]})");
  auto* button = obj("Steer")->get<kb::Button>();
  auto label = [&] { return obj("Steer/Label")->get<kb::Text>()->text; };
  EXPECT_FALSE(button->interactable);
  for (kb::Vec3 none : {kb::Vec3{0, 0, 0}, kb::Vec3{NAN, 9.8f, 0}, kb::Vec3{0, INFINITY, 0}})
    input().setAccelerometer(none, 90);
  EXPECT_FALSE(input().accelerometer());
  EXPECT_EQ(label(), "Steering: buttons (no tilt sensor)");

  input().setAccelerometer({9.8f, 0, 0}, -90);
  ASSERT_TRUE(input().accelerometer());
  EXPECT_EQ(input().accelerometer()->screenAngle, 270);
  EXPECT_TRUE(button->interactable);
  EXPECT_EQ(label(), "Steering: buttons");
  input().setAccelerometer({0, 0, 0}, 90);
  EXPECT_TRUE(input().accelerometer()) << "once there, a zero reading is level, not gone";

  input().clearAccelerometer();
  EXPECT_FALSE(button->interactable);
  EXPECT_EQ(label(), "Steering: buttons (no tilt sensor)");
}

}  // namespace
