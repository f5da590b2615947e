// Route guidance points at the next stop the level still has, along the level's route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "content/content_world.h"
#include "engine/guide.h"
#include "engine/route.h"
#include "engine/world_fixture.h"

namespace {

using GuideTest = WorldTest;

TEST_F(GuideTest, PointsAtTheNearestStopStillToServe) {
  load(R"({"objects": [
    {"name": "Bus", "position": [0, 0, 0], "rotation": [0, 90, 0], "components": [
      {"type": "Guide", "arrow": "Bus/Arrow", "label": "Label"}],
     "children": [{"name": "Arrow", "position": [0, 3, 0]}]},
    {"name": "Label", "components": [{"type": "Text"}]},
    {"name": "Served", "tag": "drop", "position": [0, 0, 5],
     "components": [{"type": "BoxCollider", "trigger": true, "enabled": false}]},
    {"name": "Hidden", "tag": "pick", "active": false, "position": [1, 0, 1]},
    {"name": "East", "tag": "pickp", "position": [30, 0, 40]},
    {"name": "Far", "tag": "park", "position": [0, 0, -200]},
    {"name": "Tree", "tag": "hit", "position": [0, 0, 2]}
  ]})");
  frames(1);
  auto* g = obj("Bus")->get<kb::Guide>();
  EXPECT_EQ(g->next, obj("East")->id());
  EXPECT_FLOAT_EQ(g->distance, 50);
  EXPECT_EQ(obj("Label")->get<kb::Text>()->text, "50 m");
  // World yaw towards +x+z, whatever the bus's own heading.
  EXPECT_NEAR(obj("Bus/Arrow")->transform().eulerAngles().y, 36.87, 0.01);

  obj("East")->Destroy();
  frames(1);
  EXPECT_EQ(g->next, obj("Far")->id());
  obj("Far")->Destroy();
  frames(1);
  EXPECT_FLOAT_EQ(g->distance, -1);
  EXPECT_FALSE(obj("Bus/Arrow")->activeSelf());
  EXPECT_EQ(obj("Label")->get<kb::Text>()->text, "");
}

// The label shows the distance of each frame, rounded to the metre (a half to the even one),
// also when it stands still and something else wrote over it, and after the scene is loaded
// again.
TEST_F(GuideTest, TheLabelReadsTheDistanceOfEveryFrame) {
  const char* scene = R"({"objects": [
    {"name": "Bus", "components": [{"type": "Guide", "label": "Label"}]},
    {"name": "Label", "components": [{"type": "Text"}]},
    {"name": "Stop", "tag": "pick", "position": [0, 0, 100]}
  ]})";
  load(scene);
  struct Case {
    float z;
    const char* overwrite;  // written into the label before the frame, or null
    const char* shown;
  } cases[] = {
      {0, nullptr, "100 m"},    {50.4f, nullptr, "50 m"},
      {50.6f, nullptr, "49 m"}, {50.6f, nullptr, "49 m"},
      {50.6f, "junk", "49 m"},  {50.5f, nullptr, "50 m"},  // a half goes to the even metre
      {51.5f, nullptr, "48 m"}, {51.4f, nullptr, "49 m"},
      {99.6f, nullptr, "0 m"},  {0, nullptr, "100 m"},
      {0, "", "100 m"},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(pass) + " " + std::to_string(c.z));
      obj("Bus")->transform().setPosition({0, 0, c.z});
      if (c.overwrite) obj("Label")->get<kb::Text>()->text = c.overwrite;
      frames(1);
      EXPECT_EQ(obj("Label")->get<kb::Text>()->text, c.shown);
    }
    load(scene);
  }
}

// The guide keeps the stops it found between frames: every change to the tree after that
// (activity, tags, new parents, movement, colliders) must still count on the next frame.
TEST_F(GuideTest, FollowsChangesToTheTreeAfterItsFirstLook) {
  load(R"({"objects": [
    {"name": "Bus", "components": [{"type": "Guide"}]},
    {"name": "Far", "tag": "park", "position": [0, 0, 100]},
    {"name": "Group", "active": false, "children": [
      {"name": "Hidden", "tag": "pick", "position": [0, 0, 50]}]},
    {"name": "Tree", "position": [0, 0, 30]},
    {"name": "Stop", "tag": "drop", "position": [0, 0, 20],
     "components": [{"type": "BoxCollider", "trigger": true, "enabled": false}]}
  ]})");
  auto* g = obj("Bus")->get<kb::Guide>();
  frames(1);
  EXPECT_EQ(g->next, obj("Far")->id());
  obj("Group")->SetActive(true);  // a parent shown again
  frames(1);
  EXPECT_EQ(g->next, obj("Group/Hidden")->id());
  obj("Tree")->setTag("pick");  // a tag given at run time
  frames(1);
  EXPECT_EQ(g->next, obj("Tree")->id());
  obj("Stop")->get<kb::BoxCollider>()->setEnabled(true);  // its volume can act again
  frames(1);
  EXPECT_EQ(g->next, obj("Stop")->id());
  obj("Far")->transform().setLocalPosition({0, 0, 5});  // moved, nothing else changed
  frames(1);
  EXPECT_EQ(g->next, obj("Far")->id());
  EXPECT_FLOAT_EQ(g->distance, 5);
  kb::GameObject* added = world.createObject("Added", nullptr);
  added->setTag("pickall");
  added->transform().setLocalPosition({0, 0, 1});
  frames(1);
  EXPECT_EQ(g->next, added->id());
}

}  // namespace

// Along a route the guide points the way the road goes, not at the stop in a straight line.
// The route runs north 100 m, then east 100 m to a stop; another stop off the route is nearer.
struct GuideRouteTest : WorldTest {
  kb::Guide* g = nullptr;
  void SetUp() override {
    WorldTest::SetUp();
    load(R"({"objects": [
      {"name": "Bus", "components": [{"type": "Guide"}]},
      {"name": "Route", "position": [0, 0, 0], "components": [{"type": "Route",
        "points": [[0, 0, 0], [0, 0, 50], [0, 0, 100], [50, 0, 100], [100, 0, 100]]}]},
      {"name": "Stop", "tag": "pick", "position": [100, 0, 100]},
      {"name": "Aside", "tag": "drop", "position": [60, 0, 30]}
    ]})");
    g = obj("Bus")->get<kb::Guide>();
  }
  void busAt(kb::Vec3 p, float yaw) {
    obj("Bus")->transform().setPosition(p);
    obj("Bus")->transform().setEulerAngles({0, yaw, 0});
    frames(1);
  }
};

TEST_F(GuideRouteTest, BearingFollowsTheRouteRoundTheBend) {
  struct Case {
    float z, yaw;         // the bus on the first leg, and its heading
    float bearing;        // expected, degrees (+ right)
    float routeDistance;  // expected, m
  };
  const Case cases[] = {
      {0, 0, 0, 200},  // straight on, though the stop lies 45 degrees to the right
      {50, 0, 0, 150},     {90, 0, 45, 110},  // 20 m ahead along the route is 10 m up the east leg
      {90, 90, -45, 110},                     // turned early: the way ahead is back to the left
      {20, 180, 180, 180},                    // facing back down the route
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "z " << c.z << " yaw " << c.yaw);
    busAt({0, 0, c.z}, c.yaw);
    EXPECT_EQ(g->next, obj("Stop")->id());
    EXPECT_NEAR(std::fabs(g->bearing), std::fabs(c.bearing), 0.5f);
    if (std::fabs(c.bearing) < 179) {
      EXPECT_NEAR(g->bearing, c.bearing, 0.5f);
    }
    EXPECT_NEAR(g->routeDistance, c.routeDistance, 0.01f);
    EXPECT_FALSE(g->offRoute);
    EXPECT_FLOAT_EQ(g->stopPosition.x, 100);
  }
}

TEST_F(GuideRouteTest, OffRouteBeyondTwentyFiveMetresAndLeadsBack) {
  busAt({-24.5f, 0, 50}, 0);
  EXPECT_FALSE(g->offRoute);
  busAt({-25.5f, 0, 50}, 0);
  EXPECT_TRUE(g->offRoute);
  // The way back is to the right, towards the road ahead.
  EXPECT_GT(g->bearing, 30);
  EXPECT_LT(g->bearing, 90);
  busAt({-5, 0, 50}, 0);
  EXPECT_FALSE(g->offRoute);
}

TEST_F(GuideRouteTest, AheadCoversTheNextHundredAndFiftyMetres) {
  busAt({0, 0, 30}, 0);
  ASSERT_GE(g->ahead.size(), 2u);
  EXPECT_NEAR(g->ahead.front().z, 30, 1e-3);
  float length = 0;
  for (size_t i = 1; i < g->ahead.size(); ++i) length += (g->ahead[i] - g->ahead[i - 1]).length();
  EXPECT_NEAR(length, 150, 0.01f);
  EXPECT_NEAR(g->ahead.back().x, 80, 0.01f);
  EXPECT_NEAR(g->ahead.back().z, 100, 0.01f);
  // Near the end, only what is left of the route.
  busAt({0, 0, 100}, 90);
  EXPECT_NEAR(g->ahead.back().x, 100, 0.01f);
  EXPECT_NEAR(g->routeDistance, 100, 0.01f);
}

TEST_F(GuideRouteTest, StopsServedOrBehindGiveWayToTheNextOne) {
  obj("Stop")->Destroy();
  busAt({0, 0, 10}, 0);
  // No stop left on the route: the nearest one, with no route distance to it.
  EXPECT_EQ(g->next, obj("Aside")->id());
  EXPECT_FLOAT_EQ(g->routeDistance, -1);
  // A route that goes away (its level switched off) leaves the straight line.
  obj("Route")->SetActive(false);
  busAt({0, 0, 10}, 0);
  EXPECT_TRUE(g->ahead.empty());
  EXPECT_FALSE(g->offRoute);
}

// Level 1 of the real content: the first stop lies well left of the straight road out of the
// start, and the guide says straight on; along the whole route it stays on the road ahead.
using GuideContentTest = ContentWorldTest;

TEST_P(GuideContentTest, FollowsTheLevelRoute) {
  auto [scene, level] = GetParam();
  *kb::World::processInt("levelnum") = level;
  world.loadSceneNow(scene);
  world.frame(1.0 / 60.0);
  ASSERT_EQ(world.guides.size(), 1u);
  kb::Guide& g = *world.guides[0];
  kb::GameObject& bus = g.gameObject();
  kb::GameObject* routeObject = world.resolve(g.routeObject);
  ASSERT_NE(routeObject, nullptr);
  ASSERT_NE(routeObject->parent(), nullptr);
  EXPECT_EQ(routeObject->parent()->name(), "Level" + std::to_string(level));
  const kb::Route* route = routeObject->get<kb::Route>();
  std::vector<kb::Vec3> pts = route->worldPoints();

  auto heading = [](kb::Vec3 d) { return std::atan2(d.x, d.z) * 180 / 3.14159265f; };
  kb::Vec3 start = bus.transform().position();
  float straight =
      std::remainder(heading(g.stopPosition - start) - heading(bus.transform().forward()), 360.0f);
  EXPECT_LT(straight, -25);      // the stop in a straight line: far to the left
  EXPECT_NEAR(g.bearing, 0, 5);  // the road: straight on
  EXPECT_FALSE(g.offRoute);
  EXPECT_GT(g.routeDistance, g.distance);

  // On every stretch, heading along it: the way ahead is within a bend of straight on.
  float last = 1e9f;
  for (size_t i = 0; i + 1 < pts.size(); i += 3) {
    SCOPED_TRACE(testing::Message() << "route point " << i);
    bus.transform().setPosition(pts[i]);
    bus.transform().setEulerAngles({0, heading(pts[i + 1] - pts[i]), 0});
    kb::updateGuides(world);
    EXPECT_FALSE(g.offRoute);
    EXPECT_LT(std::fabs(g.bearing), 60);
    if (g.routeDistance >= 0) last = std::min(last, g.routeDistance);
    ASSERT_FALSE(g.ahead.empty());
    EXPECT_LT((g.ahead.front() - pts[i]).length(), 0.01f);
  }
  EXPECT_LT(last, 10);  // it came up to a stop along the route
  // Moved 26 m sideways off the first stretch: off route.
  kb::Vec3 d = (pts[1] - pts[0]).normalized();
  bus.transform().setPosition(pts[0] + kb::Vec3{d.z, 0, -d.x} * 26);
  kb::updateGuides(world);
  EXPECT_TRUE(g.offRoute);
}

INSTANTIATE_TEST_SUITE_P(LevelOne, GuideContentTest,
                         ::testing::Combine(::testing::Values("gameplay", "gameplay1"),
                                            ::testing::Values(1)),
                         sceneLevelName);

namespace {

// Out along a leg of metre-long pieces and back along one of three long pieces 20 m beside
// it: wherever the bus is on the way, the guide finds the piece it is on, not the other leg.
TEST_F(GuideTest, TheBusIsPlacedOnThePieceItIsOnAllTheWayRoundAHairpin) {
  std::string points = "[0, 0, 0]";
  for (int z = 1; z <= 100; ++z) points += ", [0, 0, " + std::to_string(z) + "]";
  points += ", [20, 0, 100], [20, 0, 70], [20, 0, 30], [20, 0, 0]";
  load(R"({"objects": [
    {"name": "Bus", "components": [{"type": "Guide"}]},
    {"name": "Route", "components": [{"type": "Route", "points": [)" +
       points + R"(]}]},
    {"name": "Stop", "tag": "pick", "position": [20, 0, 0]}]})");
  auto* g = obj("Bus")->get<kb::Guide>();
  const float total = 220;
  for (float s = 0; s <= 215; s += 7) {
    SCOPED_TRACE(s);
    kb::Vec3 at = s <= 100   ? kb::Vec3{0, 0, s}
                  : s <= 120 ? kb::Vec3{s - 100, 0, 100}
                             : kb::Vec3{20, 0, 100 - (s - 120)};
    obj("Bus")->transform().setPosition(at);
    frames(1);
    EXPECT_NEAR(g->routeDistance, total - s, 1e-3f);
    EXPECT_FALSE(g->offRoute);
  }
}

}  // namespace

namespace {

// A stop moves with whatever it hangs from: its own move, its parent's, a turn of the group
// above, each shows in the next frame's distance.
TEST_F(GuideTest, AStopMovedByAnythingAboveItIsFollowed) {
  load(R"({"objects": [
    {"name": "Bus", "components": [{"type": "Guide"}]},
    {"name": "Town", "children": [{"name": "Street", "position": [0, 0, 50], "children": [
      {"name": "Stop", "tag": "pick", "position": [0, 0, 10]}]}]}]})");
  auto* g = obj("Bus")->get<kb::Guide>();
  struct Case {
    const char* what;
    const char* path;
    kb::Vec3 position, euler;
    float distance;
  } cases[] = {
      {"as loaded", "Town", {0, 0, 0}, {0, 0, 0}, 60},
      {"the stop itself", "Town/Street/Stop", {0, 0, 20}, {0, 0, 0}, 70},
      {"its parent", "Town/Street", {0, 0, 30}, {0, 0, 0}, 50},
      {"the group above, turned", "Town", {0, 0, 0}, {0, 90, 0}, 50},
      {"the group above, moved", "Town", {40, 0, 0}, {0, 90, 0}, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    obj(c.path)->transform().setLocalPosition(c.position);
    obj(c.path)->transform().setLocalEulerAngles(c.euler);
    frames(1);
    EXPECT_NEAR(g->distance, c.distance, 1e-3f);
    kb::Vec3 at = obj("Town/Street/Stop")->transform().position();
    EXPECT_EQ(g->stopPosition.x, at.x);
    EXPECT_EQ(g->stopPosition.z, at.z);
  }
}

}  // namespace

namespace {

// A winding route of many short pieces, with the bus on it and beside it on either side of
// the bends: the distance to the stop at its end is the one from the nearest point of the
// route, as a plain search over every piece finds it.
TEST_F(GuideTest, TheBusIsPlacedOnTheNearestPieceOfAWindingRoute) {
  std::vector<kb::Vec3> pts;
  for (int i = 0; i <= 240; ++i)
    pts.push_back({static_cast<float>(i), 0, static_cast<float>(15 * std::sin(i * 0.08))});
  std::string points;
  for (const kb::Vec3& p : pts)
    points +=
        (points.empty() ? "[" : ", [") + std::to_string(p.x) + ", 0, " + std::to_string(p.z) + "]";
  load(R"({"objects": [
    {"name": "Bus", "components": [{"type": "Guide"}]},
    {"name": "Route", "components": [{"type": "Route", "points": [)" +
       points + R"(]}]},
    {"name": "Stop", "tag": "pick", "position": [)" +
       std::to_string(pts.back().x) + ", 0, " + std::to_string(pts.back().z) + R"(]}]})");
  auto* g = obj("Bus")->get<kb::Guide>();
  ASSERT_EQ(g->routePoints.size(), 0u);  // read at the first frame
  frames(1);
  ASSERT_EQ(g->routePoints.size(), pts.size());
  const std::vector<kb::Vec3>& r = g->routePoints;  // as the guide read them
  auto nearest = [&](kb::Vec3 p) {
    double best = 1e30, along = 0, walked = 0;
    for (size_t i = 0; i + 1 < r.size(); ++i) {
      double dx = r[i + 1].x - r[i].x, dz = r[i + 1].z - r[i].z, len = std::hypot(dx, dz);
      double t = std::clamp(((p.x - r[i].x) * dx + (p.z - r[i].z) * dz) / (len * len), 0.0, 1.0);
      double off = std::hypot(r[i].x + dx * t - p.x, r[i].z + dz * t - p.z);
      if (off < best - 1e-6) best = off, along = walked + t * len;
      walked += len;
    }
    return std::pair{best, walked - along};
  };
  for (size_t i = 0; i + 1 < r.size(); i += 3) {
    for (float side : {0.0f, 4.0f, -9.0f, 9.0f}) {
      kb::Vec3 d = r[i + 1] - r[i];
      float len = std::hypot(d.x, d.z);
      kb::Vec3 at{r[i].x + 0.5f * d.x - side * d.z / len, 0,
                  r[i].z + 0.5f * d.z + side * d.x / len};
      auto [off, left] = nearest(at);
      SCOPED_TRACE(std::to_string(i) + " " + std::to_string(side));
      obj("Bus")->transform().setPosition(at);
      frames(1);
      EXPECT_NEAR(g->routeDistance, left, 2e-3);
      EXPECT_LT(off, 9.01);
    }
  }
}

}  // namespace
