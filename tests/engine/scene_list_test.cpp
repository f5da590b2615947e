// Scenes loaded later by list name keep that name, also when list entries share a file.
#include <gtest/gtest.h>

#include "engine/world_fixture.h"
#include "platform/world.h"

namespace {

using SceneListTest = WorldTest;

TEST_F(SceneListTest, DeferredLoadsKeepTheListName) {
  std::string file = write("play.json", R"({"objects": [{"name": "Thing"}]})");
  std::string other = write("other.json", R"({"objects": []})");
  // "play" is also the stem of the shared file: the name must come from the list entry.
  world.setSceneList({{"play", file}, {"play2", file}, {"menu", other}});
  world.loadSceneNow("play");
  for (bool background : {false, true}) {
    for (const char* name : {"play2", "play", "menu", "play2"}) {
      if (background)
        kb::Scenes::loadInBackground(name);
      else
        kb::Scenes::load(name);
      frames(2);
      EXPECT_EQ(world.sceneName(), name) << (background ? "in the background" : "at once");
    }
  }
}

}  // namespace
