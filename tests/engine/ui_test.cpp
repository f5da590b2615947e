// On-screen UI: rectangles from anchors, pivots, offsets and parents; which button a press
// lands on; pointer presses and key presses through the world.
#include "engine/ui.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/world_fixture.h"

namespace {

using kb::ui::Box;

// The helpers take an object's path from the root, with names joined by slashes, and look it up
// afresh at each call. A test can therefore load another scene or change an object between checks
// without holding on to an old pointer.
struct UiTest : WorldTest {
  Box box(const std::string& path) { return kb::ui::boxOf(world, obj(path)); }
  // Gives the component itself, so hit tests can compare pointers: the same button must come back,
  // not merely one like it.
  kb::Button* button(const std::string& path) { return obj(path)->get<kb::Button>(); }
  // Reads the object's own active flag, not its parents'. The marks in kButtons start inactive and
  // a button's action turns one on, so this tells whether that action ran.
  bool on(const std::string& path) { return obj(path)->activeSelf(); }
};

// Compares within a thousandth because the boxes come from float scaling. The checks do not stop
// the test, so one wrong box reports all its wrong sides, each tagged with the case.
void expectBox(const Box& got, const Box& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.w, want.w, 1e-3) << what;
  EXPECT_NEAR(got.h, want.h, 1e-3) << what;
}

// One screen size and one Rect with the box they must give. The box is in screen pixels, x and y
// being its top left corner with y growing downwards.
struct LayoutCase {
  const char* what;
  float screenW, screenH;
  // Pasted into the component right after its type and a comma, so it must hold at least one field
  // and no leading comma.
  const char* rect;  // the Rect's fields as scene JSON
  Box want;
};

// The scale is the smaller of width / 1280 and height / 720. The box then starts at anchor *
// screen + offset * scale - pivot * size * scale. For the doubled screen x is 2560 - 20 * 2 - 96 *
// 2 = 2328. For the 640 by 720 screen the scale is min(0.5, 1) = 0.5, so y is 40 * 0.5 = 20 and
// the width 1280 * 0.5 = 640.
TEST_F(UiTest, RectPlacesItsObjectFromAnchorPivotOffsetAndScaledSize) {
  const LayoutCase cases[] = {
      {"centred", 1280, 720, R"("size": [100, 100])", {590, 310, 100, 100}},
      {"top left corner, inset",
       1280,
       720,
       R"("anchor": [0, 0], "pivot": [0, 0], "offset": [20, 20], "size": [200, 80])",
       {20, 20, 200, 80}},
      {"bottom right corner, inset",
       1280,
       720,
       R"("anchor": [1, 1], "pivot": [1, 1], "offset": [-20, -20], "size": [96, 96])",
       {1164, 604, 96, 96}},
      {"twice the reference screen: offsets and sizes double",
       2560,
       1440,
       R"("anchor": [1, 1], "pivot": [1, 1], "offset": [-20, -20], "size": [96, 96])",
       {2328, 1208, 192, 192}},
      {"wider than the reference: the height sets the scale",
       1920,
       720,
       R"("anchor": [1, 0.5], "pivot": [1, 0.5], "size": [100, 100])",
       {1820, 310, 100, 100}},
      {"narrower: the width sets the scale, the layout still fits",
       640,
       720,
       R"("anchor": [0.5, 0], "pivot": [0.5, 0], "offset": [0, 40], "size": [1280, 100])",
       {0, 20, 640, 50}},
      {"pivot at the middle of the top edge",
       1280,
       720,
       R"("anchor": [0.5, 0], "pivot": [0.5, 0], "offset": [0, 18], "size": [260, 84])",
       {510, 18, 260, 84}},
  };
  for (const LayoutCase& c : cases) {
    world.screenWidth = c.screenW;
    world.screenHeight = c.screenH;
    // Each case loads a new scene in place of the last one. The Image is there to make E an
    // element to draw, so that the list below has an entry for it.
    load(std::string(R"({"objects": [{"name": "E", "components": [{"type": "Rect", )") + c.rect +
         "}, {\"type\": \"Image\"}]}]}");
    expectBox(box("E"), c.want, c.what);
    auto els = kb::ui::elements(world);
    // Stops the test on a wrong count, since the next line reads the first entry.
    ASSERT_EQ(els.size(), 1u) << c.what;
    // The box stored with a drawn element must agree with the one asked for by object.
    expectBox(els[0].box, c.want, c.what);
  }
}

// The same placing rule, with the parent's box in place of the screen. Corner's x is 100 + 400 -
// 10 - 50 = 440, and its y is 50 + 200 - 10 - 20 = 220.
TEST_F(UiTest, ChildrenSitInTheirParentsRectangle) {
  load(R"({"objects": [
    {"name": "Canvas", "children": [
      {"name": "Panel", "components": [
        {"type": "Rect", "anchor": [0, 0], "pivot": [0, 0], "offset": [100, 50], "size": [400, 200]}],
       "children": [
         {"name": "Corner", "components": [
           {"type": "Rect", "anchor": [1, 1], "pivot": [1, 1], "offset": [-10, -10], "size": [50, 20]}]},
         {"name": "Fill", "children": [{"name": "Inner"}]},
         {"name": "Big", "scale": [2, 2, 1], "components": [
           {"type": "Rect", "anchor": [0, 0], "pivot": [0, 0], "size": [10, 10]}],
          "children": [{"name": "Dot", "components": [
            {"type": "Rect", "anchor": [1, 1], "pivot": [0, 0], "offset": [5, 5], "size": [4, 4]}]}]}
       ]}
    ]}
  ]})");
  expectBox(box("Canvas"), {0, 0, 1280, 720}, "an object without a Rect covers the screen");
  expectBox(box("Canvas/Panel"), {100, 50, 400, 200}, "panel");
  expectBox(box("Canvas/Panel/Corner"), {440, 220, 50, 20}, "in the panel's bottom right");
  expectBox(box("Canvas/Panel/Fill/Inner"), {100, 50, 400, 200}, "no Rect: the parent's");
  expectBox(box("Canvas/Panel/Big"), {100, 50, 20, 20}, "its own scale doubles its size");
  // Under a scaled parent, offsets and sizes scale with it.
  expectBox(box("Canvas/Panel/Big/Dot"), {130, 80, 8, 8}, "child of the scaled rectangle");
}

// Parents come before their children and siblings in scene order. H1 is active itself but drops
// out with its inactive parent, Off drops out because its Image is disabled, and Group has no
// component to show. B is listed for its Button alone.
TEST_F(UiTest, ElementsComeInDrawOrderAndOnlyActiveOnesWithSomethingToShow) {
  load(R"({"objects": [
    {"name": "A", "components": [{"type": "Image"}],
     "children": [{"name": "A1", "components": [{"type": "Text", "text": "a"}]}]},
    {"name": "Hidden", "active": false, "components": [{"type": "Image"}],
     "children": [{"name": "H1", "components": [{"type": "Image"}]}]},
    {"name": "Off", "components": [{"type": "Image", "enabled": false}]},
    {"name": "Group", "children": [{"name": "B", "components": [{"type": "Button"}]}]}
  ]})");
  std::vector<std::string> names;
  for (auto& e : kb::ui::elements(world)) names.push_back(e.object->name());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A1", "B"}));
}

// Buttons for hit testing: each press, release or click activates a mark.
const char* kButtons = R"({"objects": [
  {"name": "Marks", "children": [
    {"name": "LowDown", "active": false}, {"name": "LowClick", "active": false},
    {"name": "LowUp", "active": false}, {"name": "TopClick", "active": false},
    {"name": "IconClick", "active": false}]},
  {"name": "Canvas", "children": [
    {"name": "Low", "components": [
      {"type": "Rect", "anchor": [0, 0], "pivot": [0, 0], "offset": [100, 100], "size": [200, 200]},
      {"type": "Image"},
      {"type": "Button", "key": "Escape",
       "onDown": [{"activate": "Marks/LowDown"}], "onClick": [{"activate": "Marks/LowClick"}],
       "onUp": [{"activate": "Marks/LowUp"}]}]},
    {"name": "Top", "components": [
      {"type": "Rect", "anchor": [0, 0], "pivot": [0, 0], "offset": [200, 200], "size": [200, 200]},
      {"type": "Image"}, {"type": "Button", "key": "Escape", "onClick": [{"activate": "Marks/TopClick"}]}]},
    {"name": "WithIcon", "components": [
      {"type": "Rect", "anchor": [0, 0], "pivot": [0, 0], "offset": [600, 100], "size": [200, 100]},
      {"type": "Image"}, {"type": "Button", "onClick": [{"activate": "Marks/IconClick"}]}],
     "children": [
       {"name": "Icon", "components": [
         {"type": "Rect", "anchor": [0, 0], "pivot": [0, 0], "size": [50, 50]}, {"type": "Image", "sprite": "lock"}]},
       {"name": "Label", "components": [{"type": "Text", "text": "Go"}]}]},
    {"name": "Panel", "active": false, "components": [
      {"type": "Rect", "anchor": [0, 0], "pivot": [0, 0], "offset": [600, 100], "size": [50, 50]},
      {"type": "Image"}]},
    {"name": "Caption", "components": [
      {"type": "Rect", "anchor": [0, 0], "pivot": [0, 0], "offset": [100, 100], "size": [60, 60]},
      {"type": "Text", "text": "over the low button"}]}
  ]}
]})";

// Low spans 100 to 300 on both axes and Top 200 to 400, so they overlap from 200 to 300. Points in
// the overlap tell which one wins.
TEST_F(UiTest, ThePressGoesToTheTopmostButtonUnderThePointer) {
  load(kButtons);
  // This point also lies in Caption, which comes later in the scene and spans 100 to 160.
  EXPECT_EQ(kb::ui::buttonAt(world, 150, 150), button("Canvas/Low")) << "a label does not block";
  EXPECT_EQ(kb::ui::buttonAt(world, 250, 250), button("Canvas/Top"))
      << "the later sibling is on top";
  EXPECT_EQ(kb::ui::buttonAt(world, 350, 350), button("Canvas/Top"));
  // Icon has an Image but no Button, so the press passes up to the parent that has one.
  EXPECT_EQ(kb::ui::buttonAt(world, 610, 110), button("Canvas/WithIcon"))
      << "its icon is part of it";
  // Label has no Rect and so fills WithIcon's whole box. The point is outside Icon, which ends at
  // x 650.
  EXPECT_EQ(kb::ui::buttonAt(world, 700, 150), button("Canvas/WithIcon")) << "and its label";
  EXPECT_EQ(kb::ui::buttonAt(world, 50, 50), nullptr);
  EXPECT_EQ(kb::ui::buttonAt(world, 300, 100), nullptr) << "right edge is outside: [x, x + w)";

  obj("Canvas/Top")->SetActive(false);
  EXPECT_EQ(kb::ui::buttonAt(world, 250, 250), button("Canvas/Low")) << "inactive: out of the way";
  obj("Canvas/Top")->SetActive(true);
  button("Canvas/Top")->interactable = false;
  EXPECT_EQ(kb::ui::buttonAt(world, 250, 250), button("Canvas/Top"))
      << "an unusable button still takes the press, and swallows it";
  EXPECT_FALSE(kb::ui::usable(*button("Canvas/Top")));

  obj("Canvas/Panel")->SetActive(true);
  // Panel is a later sibling with no button on itself or above it, so the search ends there with
  // nothing instead of going on to WithIcon beneath. Icon covers the same spot but sits inside the
  // button.
  EXPECT_EQ(kb::ui::buttonAt(world, 610, 110), nullptr) << "a panel image over a button blocks it";
}

// No frame runs between press and release in the first parts: the actions take effect within the
// pointer calls themselves. Marks are turned on but not off by the buttons, so they are reset
// before a mark is checked again.
TEST_F(UiTest, PointerPressesRunDownClickAndUpAsAFingerWould) {
  load(kButtons);
  world.pointerDown(150, 150);
  EXPECT_TRUE(on("Marks/LowDown"));
  EXPECT_FALSE(on("Marks/LowClick"));
  world.pointerUp();
  EXPECT_TRUE(on("Marks/LowClick"));
  EXPECT_TRUE(on("Marks/LowUp"));

  // Pressed, slid off, released: no click, but the release still reaches it.
  for (auto m : {"Marks/LowDown", "Marks/LowClick", "Marks/LowUp"}) obj(m)->SetActive(false);
  world.pointerDown(120, 120);
  // Moves to an empty spot, so the release is over no button.
  world.pointerMove(900, 600);
  world.pointerUp();
  EXPECT_TRUE(on("Marks/LowDown"));
  EXPECT_FALSE(on("Marks/LowClick"));
  EXPECT_TRUE(on("Marks/LowUp"));

  // An unusable top button swallows the press; the one beneath gets nothing.
  obj("Marks/LowDown")->SetActive(false);
  button("Canvas/Top")->interactable = false;
  world.pointerDown(250, 250);
  world.pointerUp();
  // LowUp is left out here because it is still on from the slide above.
  EXPECT_FALSE(on("Marks/LowDown"));
  EXPECT_FALSE(on("Marks/TopClick"));

  world.pointerDown(610, 110);  // on the icon inside a button
  world.pointerUp();
  EXPECT_TRUE(on("Marks/IconClick"));

  // The pressed button goes away before the release: nothing more runs, nothing breaks.
  for (auto m : {"Marks/LowDown", "Marks/LowClick", "Marks/LowUp"}) obj(m)->SetActive(false);
  world.pointerDown(150, 150);
  obj("Canvas/Low")->Destroy();
  // A frame passes after Destroy, so the release comes when the button pressed earlier is gone.
  // Unlike the slide off, not even onUp may run; LowDown is on from the press itself.
  frames(1);
  world.pointerUp();
  EXPECT_TRUE(on("Marks/LowDown"));
  EXPECT_FALSE(on("Marks/LowClick"));
  EXPECT_FALSE(on("Marks/LowUp"));
}

TEST_F(UiTest, PointerPressesStillReachGameCodeAsScreenPresses) {
  load(kButtons);
  world.pointerDown(900, 600);  // on nothing
  // The pointer state is read after a frame has run, as game code would see it.
  frames(1);
  EXPECT_TRUE(world.pointerWentDown());
  EXPECT_TRUE(world.pointerHeld());
  EXPECT_FLOAT_EQ(world.pointerX(), 900);
  world.pointerUp();
  frames(1);
  EXPECT_FALSE(world.pointerWentDown());
  EXPECT_FALSE(world.pointerHeld());
}

// Low and Top share the Escape key, and the later sibling wins as it does for the pointer.
TEST_F(UiTest, AKeyPressesTheTopmostUsableButtonBoundToIt) {
  load(kButtons);
  EXPECT_EQ(kb::ui::buttonForKey(world, "Escape"), button("Canvas/Top"));
  obj("Canvas/Top")->SetActive(false);
  EXPECT_EQ(kb::ui::buttonForKey(world, "Escape"), button("Canvas/Low"));
  obj("Canvas/Top")->SetActive(true);
  button("Canvas/Top")->interactable = false;
  // This differs from a pointer press, which an unusable button on top swallows: a key goes on to
  // the next usable button bound to it.
  EXPECT_EQ(kb::ui::buttonForKey(world, "Escape"), button("Canvas/Low"))
      << "an unusable button is skipped";
  EXPECT_EQ(kb::ui::buttonForKey(world, "escape"), nullptr) << "key names match exactly";
  EXPECT_EQ(kb::ui::buttonForKey(world, ""), nullptr) << "buttons without a key have none";
}

}  // namespace
