// The autopilot plays every level of both play scenes with real physics: the level ends on
// its level-complete panel, never on a fail panel, and the next level's key is stored (no key
// after level 20). The command-line runs (autoplay/... tests) drive the same levels.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/autopilot.h"
#include "app/runtime.h"
#include "engine/backends.h"
#include "engine/physics.h"
#include "engine/store.h"
#include "engine/world.h"

namespace {

struct AutoplayTest : ::testing::TestWithParam<std::tuple<const char*, int>> {
  kb::World world;
  void SetUp() override {
    world.echoLog = false;
    world.resetProcessState();
    world.contentDir = kb::findContentDir();
    world.setSceneList(kb::readSceneList(world.contentDir));
    world.setStore(kb::SqliteStore::inMemory());
    world.setPhysics(std::make_unique<kb::BulletPhysics>());
  }
  void TearDown() override {
    world.unloadScene();
    world.setPhysics(nullptr);
  }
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

std::string name(const ::testing::TestParamInfo<AutoplayTest::ParamType>& info) {
  return std::string(std::get<0>(info.param)) + "_level" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, AutoplayTest,
                         ::testing::Combine(::testing::Values("gameplay", "gameplay1"),
                                            ::testing::Range(1, 21)),
                         name);

}  // namespace
