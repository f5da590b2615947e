// The scenario runner reports a wrong expectation with scenario, step, key, expected, found.
#include <gtest/gtest.h>

#include <fstream>

#include "app/scenario.h"
#include "engine/world_fixture.h"

namespace {

using ScenarioTest = WorldTest;

TEST_F(ScenarioTest, AWrongExpectationNamesStepKeyExpectedAndFound) {
  std::string file =
      write("wrong.json", std::string(R"({"scenes": {"menu": ")") + KERBSIDE_TEST_DIR +
                              R"(/fixtures/engine/menu.json"},
    "steps": [{"load": "menu"}, {"wait": 0.5},
              {"expect": {"active": {"Panel": true}, "text": {"Panel/Title": "Go"}}}]})");
  kb::ScenarioResult r = kb::runScenario(world, file);
  EXPECT_FALSE(r.passed);
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_EQ(r.failures[0], "FAIL " + file + ": step 3: active Panel: expected true, found false");
  EXPECT_EQ(r.failures[1],
            "FAIL " + file + ": step 3: text Panel/Title: expected \"Go\", found \"Paused\"");
}

TEST_F(ScenarioTest, EachScenarioStartsFromAFreshStoreAndDirectory) {
  std::string first = write("first.json", R"({"store": {"level5": "unlocked"}, "steps": [
    {"expect": {"store": {"level5": "unlocked"}}}]})");
  std::string second = write("second.json", R"({"steps": [
    {"expect": {"store": {"level5": null}}}]})");
  EXPECT_TRUE(kb::runScenario(world, first).passed);
  kb::ScenarioResult r = kb::runScenario(world, second);
  EXPECT_TRUE(r.passed) << (r.failures.empty() ? "" : r.failures[0]);
}

TEST_F(ScenarioTest, UnknownStepsAndKeysFail) {
  std::string file = write("typo.json", R"({"steps": [{"wiat": 1}, {"expect": {"actve": {}}}]})");
  kb::ScenarioResult r = kb::runScenario(world, file);
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_NE(r.failures[0].find("step 1"), std::string::npos);
  EXPECT_NE(r.failures[1].find("\"actve\""), std::string::npos);
}

}  // namespace
