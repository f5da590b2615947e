#pragma once
// A headless world with the level-play fixture scenes in its scene list.
#include <string>

#include "engine/backends.h"
#include "engine/world_fixture.h"
#include "menus/levels.h"
#include "platform/object.h"

struct PlayWorld : WorldTest {
  static std::string fixture(const char* name) {
    return std::string(KERBSIDE_TEST_DIR) + "/fixtures/play/" + name;
  }
  void SetUp() override {
    WorldTest::SetUp();
    // Both play scenes share one file; the scene list tells them apart.
    world.setSceneList({{"load", fixture("startup.json")},
                        {"Main", fixture("main.json")},
                        {"gameplay", fixture("gameplay.json")},
                        {"gameplay1", fixture("gameplay.json")}});
  }
  kb::HeadlessAds& ads() { return *dynamic_cast<kb::HeadlessAds*>(world.ads()); }
  // Starts the play scene at that level.
  void play(int32_t level, const char* scene = "gameplay") {
    Levels::levelnum = level;
    world.loadSceneNow(scene);
  }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  kb::GameObject& at(const std::string& path) {
    kb::GameObject* o = obj(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }
  bool active(const std::string& path) { return at(path).activeSelf(); }
  // The sounds started since the last call, as object paths.
  std::vector<std::string> played() {
    std::vector<std::string> out;
    for (size_t i = playedMark; i < world.played().size(); ++i) {
      std::string p = world.played()[i].path;
      out.push_back(p.substr(0, p.find('#')));
    }
    playedMark = world.played().size();
    return out;
  }
  size_t playedMark = 0;
};
