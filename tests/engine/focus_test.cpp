// Keyboard and pad focus in menus: it moves between the buttons a press could reach, skips
// unusable and covered ones, presses the one it rests on, and gives way to driving.
#include "engine/focus.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/world_fixture.h"

namespace {

// A menu of three buttons in a row and one below; a fourth in the row is switched off, and
// one more lies under a panel.
const char* kMenu = R"({"objects": [
  {"name": "Marks", "children": [{"name": "Played", "active": false},
                                 {"name": "Settings", "active": false}]},
  {"name": "Left", "components": [{"type": "Rect", "offset": [-300, 0], "size": [150, 80]},
    {"type": "Image"}, {"type": "Button"}]},
  {"name": "Play", "components": [{"type": "Rect", "size": [150, 80]}, {"type": "Image"},
    {"type": "Button", "key": "Return", "onClick": [{"activate": "Marks/Played"}]}]},
  {"name": "Right", "components": [{"type": "Rect", "offset": [300, 0], "size": [150, 80]},
    {"type": "Image"}, {"type": "Button", "interactable": false}]},
  {"name": "FarRight", "components": [{"type": "Rect", "offset": [500, 0], "size": [150, 80]},
    {"type": "Image"}, {"type": "Button", "onClick": [{"activate": "Marks/Settings"}]}]},
  {"name": "Below", "components": [{"type": "Rect", "offset": [40, 200], "size": [150, 80]},
    {"type": "Image"}, {"type": "Button"}]},
  {"name": "Hidden", "components": [{"type": "Rect", "offset": [0, -250], "size": [150, 80]},
    {"type": "Image"}, {"type": "Button"}]},
  {"name": "Cover", "components": [{"type": "Rect", "offset": [0, -250], "size": [300, 150]},
    {"type": "Image"}]}
]})";

using FocusTest = WorldTest;

TEST_F(FocusTest, MovesBetweenReachableButtonsAndPressesTheFocusedOne) {
  load(kMenu);
  kb::ui::Focus focus;
  auto at = [&] {
    kb::Button* b = focus.current(world);
    return b ? b->gameObject().name() : std::string("none");
  };
  EXPECT_EQ(at(), "none");
  EXPECT_FALSE(focus.visible());
  struct Step {
    int dx, dy;
    const char* want;
  };
  const Step steps[] = {
      {1, 0, "Play"},                       // the first step: the button Return presses
      {-1, 0, "Left"}, {-1, 0, "Left"},     // nothing further that way
      {1, 0, "Play"},  {1, 0, "FarRight"},  // past the unusable one
      {0, 1, "Below"}, {0, -1, "Play"},     // not up into the button under the panel
      {0, -1, "Play"},
  };
  for (const Step& s : steps) {
    focus.move(world, s.dx, s.dy);
    EXPECT_EQ(at(), s.want) << s.dx << "," << s.dy;
  }
  EXPECT_TRUE(focus.visible());
  EXPECT_TRUE(focus.press(world));
  EXPECT_TRUE(obj("Marks/Played")->activeSelf());

  focus.move(world, 1, 0);
  obj("FarRight")->SetActive(false);  // the focused button went away
  EXPECT_EQ(at(), "none");
  EXPECT_FALSE(focus.press(world));
  focus.hide();
  EXPECT_FALSE(focus.visible());
}

TEST_F(FocusTest, ArrowsDriveWhileABusIsDrivenAndNavigateWhenStopped) {
  load(R"({"objects": [{"name": "Bus", "components": [{"type": "VehicleController"}]}]})");
  EXPECT_FALSE(kb::ui::Focus::navigating(world));
  world.setTimeScale(0);  // paused behind a panel
  EXPECT_TRUE(kb::ui::Focus::navigating(world));
  world.setTimeScale(1);
  obj("Bus")->SetActive(false);
  EXPECT_TRUE(kb::ui::Focus::navigating(world));
}

}  // namespace
