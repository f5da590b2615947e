// A scenario REF that names nothing, in a step or an expectation, fails the scenario with one
// line saying what is missing, and the step does nothing: never a press, call or check of
// something the REF did not name.
#include <gtest/gtest.h>

#include "app/scenario.h"
#include "engine/world_fixture.h"

namespace {

using ScenarioMissingRefTest = WorldTest;

TEST_F(ScenarioMissingRefTest, EachMissingRefFailsOnceAndDoesNothing) {
  struct Case {
    const char* step;
    const char* says;  // "" when the step passes
  };
  const Case cases[] = {
      {R"({"press": "Canvas/Nope"})",
       R"(press: expected a REF that names something, found "Canvas/Nope": no object at that path)"},
      {R"({"press": "Canvas/OpenCity#Nope"})", R"("Canvas/OpenCity#Nope": the object has no Nope)"},
      {R"({"down": "Canvas/OpenCity#Button:1"})",
       R"("Canvas/OpenCity#Button:1": the object has no Button:1 (counting from 0))"},
      {R"({"press": "Levelscity.nofield"})", "Levelscity has no reference field nofield"},
      {R"({"press": "Levelscity.Levelpanel[0]"})", "Levelscity has no list field Levelpanel"},
      {R"({"press": "Levelscity.Levelpanel[-1]"})", "the list Levelpanel has no entry -1"},
      {R"({"press": "Nope.Levelpanel"})", "no behaviour Nope in the scene"},
      {R"({"press": "#notag"})", R"("#notag": no active object with that tag)"},
      {R"({"call": {"object": "Canvas/OpenCity#Nope", "op": "Levelscity.PanelActive"}})",
       R"(call.object: expected a REF that names something, found "Canvas/OpenCity#Nope")"},
      {R"({"enter": {"object": "Nope", "other": "Canvas"}})",
       R"(enter.object: expected a REF that names something, found "Nope")"},
      {R"({"expect": {"active": {"Canvas/OpenCity#Nope": true}}})",
       "active Canvas/OpenCity#Nope: expected true, found no such object (the object has no Nope)"},
      {R"({"expect": {"usable": {"Canvas/OpenCity#Nope": true}}})",
       "usable Canvas/OpenCity#Nope: expected true, found no button (the object has no Nope)"},
      {R"({"expect": {"text": {"Canvas/Nope/Label": "x"}}})",
       "text Canvas/Nope/Label: expected \"x\", found no text label"},
      {R"({"expect": {"played": ["Nope#SoundSource"]}})",
       R"(played: expected a REF that names something, found "Nope#SoundSource")"},
      {R"({"expect": {"exists": {"Canvas/Nope": false, "Canvas/OpenCity#Nope": false}}})", ""},
  };
  const std::string city = std::string(KERBSIDE_TEST_DIR) + "/fixtures/menus/city.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    // After the step, nothing the fixture's buttons do has happened.
    std::string file = write("missing.json", R"({"scenes": {"Main": ")" + city + R"("},
      "steps": [{"load": "Main"}, )" + c.step + R"(,
                {"expect": {"active": {"Canvas/CityPanel": false}, "store": {"levelcity": null}}}]})");
    kb::ScenarioResult r = kb::runScenario(world, file);
    if (*c.says == 0) {
      EXPECT_TRUE(r.passed) << (r.failures.empty() ? "" : r.failures[0]);
      continue;
    }
    EXPECT_FALSE(r.passed);
    ASSERT_EQ(r.failures.size(), 1u) << ::testing::PrintToString(r.failures);
    EXPECT_NE(r.failures[0].find(c.says), std::string::npos) << r.failures[0];
  }
}

}  // namespace

// A "scenes" value that is not a map or list of files fails the scenario in one line; it
// used to escape the runner as an exception and abort the process.
TEST_F(ScenarioMissingRefTest, ABadScenesValueFailsTheScenario) {
  for (const char* scenes : {R"({"Main": 3})", "5", R"(["a.json", null])"}) {
    SCOPED_TRACE(scenes);
    std::string file = write("scenes.json", std::string(R"({"scenes": )") + scenes +
                                                R"(, "steps": [{"expect": {"levelnum": 0}}]})");
    kb::ScenarioResult r = kb::runScenario(world, file);
    EXPECT_FALSE(r.passed);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_NE(r.failures[0].find("step 0: scenes: expected "), std::string::npos) << r.failures[0];
  }
}
