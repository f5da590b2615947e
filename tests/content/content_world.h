#pragma once
// A world over the game's real content with real physics, for tests that run every level of
// both play scenes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "app/runtime.h"
#include "engine/physics.h"
#include "engine/store.h"
#include "engine/world.h"

// Parameter: play scene and level number.
struct ContentWorldTest : ::testing::TestWithParam<std::tuple<const char*, int>> {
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
};

inline std::string sceneLevelName(
    const ::testing::TestParamInfo<ContentWorldTest::ParamType>& info) {
  return std::string(std::get<0>(info.param)) + "_level" + std::to_string(std::get<1>(info.param));
}

#define KB_EVERY_PLAY_LEVEL                                                                \
  ::testing::Combine(::testing::Values("gameplay", "gameplay1"), ::testing::Range(1, 21)), \
      sceneLevelName
