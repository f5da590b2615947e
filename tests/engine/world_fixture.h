/*
 * Each test gets a world with an in-memory store and a new temporary directory, where load writes
 * the scene text as a file because the world reads scenes by path; frames then steps time by hand.
 */
#pragma once
// A headless world over a scene written inline, for engine tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/store.h"
#include "engine/world.h"

struct WorldTest : ::testing::Test {
  kb::World world;
  std::string dir;
  void SetUp() override {
    world.echoLog = false;
    world.resetProcessState();
    // mkdtemp fills in the X's in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/kerbside-test-XXXXXX";
    dir = mkdtemp(tmpl);
    world.setStore(kb::SqliteStore::inMemory());
  }
  void TearDown() override {
    world.unloadScene();
    std::filesystem::remove_all(dir);
  }
  std::string write(const std::string& name, const std::string& text) {
    std::string p = dir + "/" + name;
    std::ofstream(p) << text;
    return p;
  }
  void load(const std::string& sceneJson) { world.loadSceneNow(write("scene.json", sceneJson)); }
  void frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) world.frame(dt);
  }
  kb::GameObject* obj(const std::string& path) { return world.findPath(path); }
};
