// Which route the guides follow: the first active one with two points or more that a search of
// the tree meets, in either direction the guides search, found without the search.
#include "engine/route.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/world_fixture.h"

namespace {

struct RouteTest : WorldTest {
  // The name of the route's object, or "" when none is found.
  std::string first(bool lastFirst) {
    kb::Route* r = kb::firstActiveRoute(world, lastFirst);
    return r ? r->gameObject().name() : "";
  }
};

constexpr const char* kTwo = R"("points": [[0, 0, 0], [0, 0, 10]])";

std::string route(const char* name, const std::string& extra = "") {
  return std::string(R"({"name": ")") + name + R"(", "components": [{"type": "Route", )" + kTwo +
         "}]" + extra + "}";
}

TEST_F(RouteTest, TheFirstTheSearchMeetsInEitherDirection) {
  struct Case {
    const char* what;
    std::string objects;
    const char* firstOn;  // searching from the first root on
    const char* lastOn;   // from the last root on
  } cases[] = {
      {"two roots", route("A") + "," + route("B"), "A", "B"},
      {"siblings under one root",
       R"({"name": "Level", "children": [)" + route("A") + "," + route("B") + "]}", "A", "B"},
      {"a parent before what it holds", route("Outer", R"(, "children": [)" + route("Inner") + "]"),
       "Outer", "Outer"},
      {"a deep one in an earlier branch",
       R"({"name": "L1", "children": [{"name": "X", "children": [)" + route("Deep") + "]}]}," +
           route("Late"),
       "Deep", "Late"},
      {"an inactive parent hides its routes",
       R"({"name": "Off", "active": false, "children": [)" + route("Hidden") + "]}," +
           route("Shown"),
       "Shown", "Shown"},
      {"one point is no route",
       R"({"name": "Short", "components": [{"type": "Route", "points": [[0, 0, 0]]}]},)" +
           route("Long"),
       "Long", "Long"},
      {"only an object's first route counts",
       R"({"name": "Two", "components": [{"type": "Route", "points": [[0, 0, 0]]}, {"type": "Route", )" +
           std::string(kTwo) + "}]}",
       "", ""},
      {"none", R"({"name": "Plain"})", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(R"({"objects": [)" + c.objects + "]}");
    EXPECT_EQ(first(false), c.firstOn);
    EXPECT_EQ(first(true), c.lastOn);
  }
}

// What the search would meet now: a route switched off, destroyed or of a scene that has gone
// is passed over, and one switched on again is found.
TEST_F(RouteTest, ActivityDestructionAndReloadsCount) {
  load(R"({"objects": [)" + route("A") + "," + route("B") + "]}");
  ASSERT_EQ(first(false), "A");
  obj("A")->SetActive(false);
  EXPECT_EQ(first(false), "B");
  obj("A")->SetActive(true);
  EXPECT_EQ(first(false), "A");
  obj("A")->Destroy();
  EXPECT_EQ(first(false), "B") << "destroyed, before it is freed";
  frames(1);
  EXPECT_EQ(first(false), "B");
  load(R"({"objects": [{"name": "Plain"}]})");
  EXPECT_EQ(first(false), "") << "the scene reloaded without routes";
}

}  // namespace
