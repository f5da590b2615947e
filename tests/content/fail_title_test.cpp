// The real play scenes' level-failed panel is titled by the way the level failed.
#include <gtest/gtest.h>

#include "content/content_world.h"
#include "platform/object.h"

namespace {

using FailPanelTest = ContentWorldTest;

TEST_P(FailPanelTest, TheFailPanelSaysWhy) {
  auto [scene, level] = GetParam();
  *kb::World::processInt("levelnum") = level;
  world.loadSceneNow(scene);
  world.frame(1.0 / 60.0);
  kb::GameObject* title = world.findPath("Canvas/LevelFail/Box/Title");
  ASSERT_NE(title, nullptr);
  // No contact has been delivered yet, so this is the text a failure without any other cause would
  // show.
  EXPECT_EQ(title->get<kb::Text>()->text, "Time's up") << "nothing else happened";
  kb::GameObject* bus = world.findWithTag("bus");
  kb::GameObject* car = world.findWithTag("car");
  ASSERT_NE(bus, nullptr);
  ASSERT_NE(car, nullptr);
  // The contact is handed to the world directly, bus first and car second, so the test needs no
  // driving; the title is read again one frame later.
  world.deliver({kb::ContactKind::Enter, bus->id(), car->id()});
  world.frame(1.0 / 60.0);
  EXPECT_EQ(title->get<kb::Text>()->text, "Caught by traffic");
}

// Gives two runs, gameplay_level1 and gameplay1_level1, so each scene's own panel is checked once.
INSTANTIATE_TEST_SUITE_P(LevelOne, FailPanelTest,
                         ::testing::Combine(::testing::Values("gameplay", "gameplay1"),
                                            ::testing::Values(1)),
                         sceneLevelName);

}  // namespace
