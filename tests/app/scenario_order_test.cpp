// Scenario files keep the order they are written in: the scene list of a "scenes" map and
// the keys of one step.
#include <gtest/gtest.h>

#include "app/scenario.h"
#include "engine/world_fixture.h"

namespace {

using ScenarioOrderTest = WorldTest;

TEST_F(ScenarioOrderTest, ScenesMapIsTheSceneListInWrittenOrder) {
  write("zeta.json", R"({"name": "zeta", "objects": []})");
  write("alpha.json", R"({"name": "alpha", "objects": []})");
  std::string file = write("order.json", R"({
    "scenes": {"zeta": "zeta.json", "alpha": "alpha.json"},
    "steps": [{"expect": {"levelnum": 0}}]})");
  kb::ScenarioResult r = kb::runScenario(world, file);
  ASSERT_TRUE(r.passed) << (r.failures.empty() ? "" : r.failures[0]);
  ASSERT_EQ(world.sceneList().size(), 2u);
  EXPECT_EQ(world.sceneList()[0].name, "zeta");  // index 0 is the first one written
  EXPECT_EQ(world.sceneList()[1].name, "alpha");
}

TEST_F(ScenarioOrderTest, KeysOfOneStepRunAsWritten) {
  std::string file = write("steps.json", R"({
    "steps": [{"set": {"levelnum": 3}, "expect": {"levelnum": 3}}]})");
  kb::ScenarioResult r = kb::runScenario(world, file);
  EXPECT_TRUE(r.passed) << (r.failures.empty() ? "" : r.failures[0]);
}

}  // namespace
