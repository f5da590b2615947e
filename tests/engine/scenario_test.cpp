// The scenario runner reports a wrong expectation with scenario, step, key, expected, found.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/scenario.h"
#include "engine/world_fixture.h"

namespace {

using ScenarioTest = WorldTest;

// A wrong expectation does not end its step: step 3 gets both its active and its text entry wrong,
// and each gives a failure of its own. Steps count from 1, so the load is step 1 and the wait step
// 2.
TEST_F(ScenarioTest, AWrongExpectationNamesStepKeyExpectedAndFound) {
  std::string file =
      write("wrong.json", std::string(R"({"scenes": {"menu": ")") + KERBSIDE_TEST_DIR +
                              R"(/fixtures/engine/menu.json"},
    "steps": [{"load": "menu"}, {"wait": 0.5},
              {"expect": {"active": {"Panel": true}, "text": {"Panel/Title": "Go"}}}]})");
  kb::ScenarioResult r = kb::runScenario(world, file);
  EXPECT_FALSE(r.passed);
  // The size is asserted, not just expected, because the lines below index the list and would read
  // past its end if it were shorter.
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_EQ(r.failures[0], "FAIL " + file + ": step 3: active Panel: expected true, found false");
  EXPECT_EQ(r.failures[1],
            "FAIL " + file + ": step 3: text Panel/Title: expected \"Go\", found \"Paused\"");
}

// Both scenarios run in the same world, and the order matters: the first fills level5, so the
// second can show that the value did not carry over. A null in the expected store stands for a key
// that is not there.
TEST_F(ScenarioTest, EachScenarioStartsFromAFreshStoreAndDirectory) {
  std::string first = write("first.json", R"({"store": {"level5": "unlocked"}, "steps": [
    {"expect": {"store": {"level5": "unlocked"}}}]})");
  std::string second = write("second.json", R"({"steps": [
    {"expect": {"store": {"level5": null}}}]})");
  EXPECT_TRUE(kb::runScenario(world, first).passed);
  kb::ScenarioResult r = kb::runScenario(world, second);
  EXPECT_TRUE(r.passed) << (r.failures.empty() ? "" : r.failures[0]);
}

// The misspelt first step does not stop the run, so one pass reports both typos, each under its
// own step.
TEST_F(ScenarioTest, UnknownStepsAndKeysFail) {
  std::string file = write("typo.json", R"({"steps": [{"wiat": 1}, {"expect": {"actve": {}}}]})");
  kb::ScenarioResult r = kb::runScenario(world, file);
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_NE(r.failures[0].find("step 1"), std::string::npos);
  EXPECT_NE(r.failures[1].find("\"actve\""), std::string::npos);
}

// The value counts, not how the number is written: 3.0 passes as a whole number, while the text
// "1" is refused. The ids 10 and -1 lie just outside the range on either side.
TEST_F(ScenarioTest, AFingerIdGoesWithAPointerOrMoveStepAndIsOneOfTen) {
  struct Case {
    const char* step;
    const char* failure;  // "" when the step is fine
  } cases[] = {
      {R"({"pointer": [5, 5], "id": 9})", ""},
      {R"({"move": [5, 5], "id": 3.0})", ""},
      {R"({"pointer": [5, 5], "id": 10})",
       "step 1: id: expected a whole number from 0 to 9, found 10"},
      {R"({"move": [5, 5], "id": -1})",
       "step 1: id: expected a whole number from 0 to 9, found -1"},
      {R"({"pointer": "up", "id": "1"})",
       "step 1: id: expected a whole number from 0 to 9, found \"1\""},
      {R"({"frames": 1, "id": 1})",
       "step 1: id: expected a finger for a pointer or move step in the same step"},
  };
  for (const Case& c : cases) {
    std::string file = write("fingers.json", std::string(R"({"steps": [)") + c.step + "]}");
    kb::ScenarioResult r = kb::runScenario(world, file);
    // A fine step has no failure to look up, so it must leave the loop before the assertion that
    // there is exactly one.
    if (!*c.failure) {
      EXPECT_TRUE(r.passed) << c.step << ": " << (r.failures.empty() ? "" : r.failures[0]);
      continue;
    }
    ASSERT_EQ(r.failures.size(), 1u) << c.step;
    EXPECT_NE(r.failures[0].find(c.failure), std::string::npos) << r.failures[0];
  }
}

// "each" runs the steps once per text, "{each}" standing for it, each run as its own file.
TEST_F(ScenarioTest, EachRunsTheStepsOncePerTextAndNamesTheRunThatFails) {
  // The run for "nowhere" fails at step 1, as the scenes have no such name, and again at step 2,
  // as the scene is then not "nowhere". Steps 3 and 4 need no scene and still pass, which makes
  // two failures in all.
  std::string file =
      write("each.json", std::string(R"({"scenes": {"menu": ")") + KERBSIDE_TEST_DIR +
                             R"(/fixtures/engine/menu.json"}, "each": ["menu", "nowhere"],
    "steps": [{"load": "{each}"}, {"expect": {"scene": "{each}"}},
              {"set": {"levelnum": 4}}, {"expect": {"levelnum": 4}}]})");
  kb::ScenarioResult r = kb::runScenario(world, file);
  EXPECT_FALSE(r.passed);
  ASSERT_EQ(r.failures.size(), 2u) << "the first run passes; the second fails at its load";
  // A find from the back limited to position 0 succeeds only if the message starts with this text;
  // the rest of the wording is left open.
  EXPECT_EQ(r.failures[0].rfind("FAIL " + file + " [nowhere]: step 1: load: ", 0), 0u)
      << r.failures[0];
  EXPECT_EQ(r.failures[1].rfind("FAIL " + file + " [nowhere]: step 2: scene: ", 0), 0u)
      << r.failures[1];

  // An empty list, a text without a list, an entry that is no text, and nine entries, one more
  // than allowed.
  for (const char* bad :
       {R"([])", R"("menu")", R"([1])", R"(["a", "b", "c", "d", "e", "f", "g", "h", "i"])"}) {
    // With no steps to run, the one failure can only come from the list itself, reported as step
    // 0.
    std::string f = write("bad_each.json", std::string(R"({"each": )") + bad + R"(, "steps": []})");
    kb::ScenarioResult b = kb::runScenario(world, f);
    ASSERT_EQ(b.failures.size(), 1u) << bad;
    // The message holds the value in compact form, so the literal is parsed and dumped again to
    // lose its spaces before the comparison.
    EXPECT_EQ(b.failures[0], "FAIL " + f +
                                 ": step 0: each: expected a list of 1 to 8 texts, found " +
                                 nlohmann::json::parse(bad).dump())
        << bad;
  }
}

// A caller's frame budget: past it frames either fail the scenario or, when asked, are skipped
// while the steps after them still run and are checked.
TEST_F(ScenarioTest, AFrameBudgetFailsOrSkipsFramesPastIt) {
  // Nothing here vibrates, so the expectation is wrong on purpose: its failure shows whether step
  // 2 was reached.
  const std::string text = R"({"steps": [{"frames": 8}, {"expect": {"vibrations": 1}}]})";
  std::string file = write("budget.json", text);
  kb::ScenarioLimits limits;
  limits.maxTotalFrames = 5;
  // Asking for 8 frames with 5 allowed fails before any is run, hence "0 run and 8 more", and the
  // scenario ends there: step 2 adds no second failure.
  kb::ScenarioResult failed = kb::runScenarioText(world, text, file, limits);
  ASSERT_EQ(failed.failures.size(), 1u);
  EXPECT_EQ(failed.failures[0], "FAIL " + file +
                                    ": step 1: frames: expected at most 5 frames in all, found 0 "
                                    "run and 8 more");
  limits.skipPastTotal = true;
  kb::ScenarioResult skipped = kb::runScenarioText(world, text, file, limits);
  ASSERT_EQ(skipped.failures.size(), 1u) << "the expectation after the frames still runs";
  EXPECT_EQ(skipped.failures[0], "FAIL " + file + ": step 2: vibrations: expected 1, found 0");
}

// A scene switch the previous scenario asked for, but ended before, does not happen in the next.
TEST_F(ScenarioTest, ALoadLeftPendingByOneScenarioDoesNotReachTheNext) {
  const std::string fixtures = std::string(KERBSIDE_TEST_DIR) + "/fixtures/engine/";
  std::string first = write("first.json", R"({"scenes": {"menu": ")" + fixtures +
                                              R"(menu.json", "second": ")" + fixtures +
                                              R"(second.json"},
    "steps": [{"load": "menu"}, {"press": "Leave"}]})");
  // The two frames give a leftover switch time to happen; checked at once, the empty scene name
  // could pass with the switch still waiting.
  std::string next = write("next.json", R"({"steps": [{"frames": 2}, {"expect": {"scene": ""}}]})");
  kb::ScenarioResult a = kb::runScenario(world, first);
  // If the load or the press failed, no switch would be pending and the second run would prove
  // nothing.
  EXPECT_TRUE(a.passed) << (a.failures.empty() ? "" : a.failures[0]);
  kb::ScenarioResult b = kb::runScenario(world, next);
  EXPECT_TRUE(b.passed) << (b.failures.empty() ? "" : b.failures[0]);
}

}  // namespace
