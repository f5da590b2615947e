// The autopilot plays every level of both play scenes with real physics: the level ends on
// its level-complete panel, never on a fail panel, and the next level's key is stored (no key
// after level 20). The command-line runs (autoplay/... tests) drive the same levels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/autopilot.h"
#include "content/content_world.h"
#include "engine/backends.h"
#include "engine/physics.h"
#include "engine/store.h"
#include "engine/world.h"

namespace {

struct AutoplayTest : ContentWorldTest {
  bool active(const std::string& path) {
    kb::GameObject* o = world.findPath(path);
    return o && o->activeSelf();
  }
};

TEST_P(AutoplayTest, EndsOnTheCompletePanelWithTheNextLevelUnlocked) {
  auto [scene, level] = GetParam();
  *kb::World::processInt("levelnum") = level;
  world.loadSceneNow(scene);
  kb::Autopilot pilot(world);
  bool failPanelSeen = false;
  for (int f = 0; f < 60 * 400 && pilot.outcome() == kb::Autopilot::Outcome::Running; ++f) {
    pilot.update();
    world.frame(1.0 / 60.0);
    failPanelSeen = failPanelSeen || active("Canvas/LevelFail");
  }
  EXPECT_EQ(pilot.outcome(), kb::Autopilot::Outcome::Completed);
  EXPECT_TRUE(active("Canvas/LevelComplete"));
  EXPECT_FALSE(failPanelSeen);
  EXPECT_FALSE(active("Canvas/Crash"));
  auto next = world.store()->getString("level" + std::to_string(level + 1));
  if (level < 20)
    EXPECT_EQ(next.value_or(""), "unlocked");
  else
    EXPECT_FALSE(next.has_value());
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, AutoplayTest, KB_EVERY_PLAY_LEVEL);

}  // namespace
