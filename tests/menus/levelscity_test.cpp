// The ten city buttons each record their own number, store nothing else and leave the current
// level alone.
#include <gtest/gtest.h>

#include <string>

#include "engine/world_fixture.h"
#include "menus/levels.h"
#include "menus/levelscity.h"
#include "platform/services.h"

namespace {

using LevelscityTest = WorldTest;

TEST_F(LevelscityTest, ButtonNStoresN) {
  load(R"({"objects": [
    {"name": "City", "components": [{"type": "Levelscity", "Levelpanel": "Panel", "load": "Load"}]},
    {"name": "Panel", "active": false}, {"name": "Load", "active": false}]})");
  Levels::levelnum = 13;
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    world.setTimeScale(0);
    ASSERT_TRUE(
        world.callOperation("Levelscity.level" + std::to_string(n) + "city", nullptr, false, 0));
    EXPECT_EQ(kb::Store::GetInt("levelcity"), n);
    EXPECT_EQ(world.store()->all().size(), 1u) << "nothing but the city level is stored";
    EXPECT_EQ(Levelscity::levelnum, n);
    EXPECT_EQ(Levels::levelnum, 13);
    EXPECT_EQ(world.timeScale(), 1.0f);
    EXPECT_TRUE(obj("Load")->activeSelf());
  }
  EXPECT_FALSE(obj("Panel")->activeSelf());  // only PanelActive shows it
  world.resetProcessState();
  EXPECT_EQ(Levelscity::levelnum, 0);
}

}  // namespace
