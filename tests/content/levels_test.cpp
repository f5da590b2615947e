// The real play scenes: every level's bus stands on ground at its start place, and its route
// is one the bus can drive: it begins where the bus stands, runs through the level's stop
// volumes in their driving order, and keeps clear of hazards, buildings and trees.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/content_world.h"
#include "engine/chasecamera.h"
#include "engine/drawn_shapes.h"
#include "engine/physics.h"
#include "engine/route.h"
#include "engine/store.h"
#include "engine/world.h"
#include "platform/object.h"

namespace {

struct ContentTest : ContentWorldTest {
  void play(const char* scene, int level) {
    *kb::World::processInt("levelnum") = level;
    world.loadSceneNow(scene);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.frame(1.0 / 60.0);
  }
};

float flat(const kb::Vec3& a, const kb::Vec3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// Distance in the ground plane from p to the polyline, and how far along it the nearest point is.
std::pair<float, float> nearest(const std::vector<kb::Vec3>& pts, const kb::Vec3& p) {
  float best = 1e9f, at = 0, run = 0;
  for (size_t i = 1; i < pts.size(); ++i) {
    kb::Vec3 a = pts[i - 1], b = pts[i];
    float dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
    float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / len2, 0.0f, 1.0f) : 0;
    kb::Vec3 c{a.x + dx * t, 0, a.z + dz * t};
    float d = std::hypot(p.x - c.x, p.z - c.z);
    if (d < best) best = d, at = run + t * std::sqrt(len2);
    run += std::sqrt(len2);
  }
  return {best, at};
}

void collect(kb::GameObject* o, std::vector<kb::GameObject*>& out) {
  out.push_back(o);
  for (kb::GameObject* c : o->children()) collect(c, out);
}

TEST_P(ContentTest, BusRestsOnTheGroundAtItsStartPlace) {
  auto [scene, level] = GetParam();
  play(scene, level);
  kb::GameObject* bus = world.findWithTag("bus");
  ASSERT_NE(bus, nullptr);
  kb::Vec3 start = bus->transform().position();
  frames(150);  // the opening shot: nobody drives yet
  kb::Vec3 now = bus->transform().position();
  float groundTop = level <= 10 ? -29.0f : -29.6f;
  EXPECT_NEAR(now.y, groundTop, 0.05f) << "level " << level;
  EXPECT_LT(flat(now, start), 0.5f) << "level " << level << " slid away from its start";
  kb::Vec3 up = bus->transform().rotation().rotate({0, 1, 0});
  EXPECT_GT(up.y, 0.99f) << "level " << level << " is not standing upright";
  EXPECT_FALSE(world.findPath("Canvas/LevelFail")->activeSelf());
}

TEST_P(ContentTest, RouteRunsThroughTheStopsInOrderAndClearOfObstacles) {
  auto [scene, level] = GetParam();
  play(scene, level);
  std::string root = "Levels/Level" + std::to_string(level);
  kb::GameObject* routeObj = world.findPath(root + "/Route");
  ASSERT_NE(routeObj, nullptr);
  auto* route = routeObj->get<kb::Route>();
  ASSERT_NE(route, nullptr);
  std::vector<kb::Vec3> pts = route->worldPoints();
  ASSERT_GE(pts.size(), 2u);
  kb::GameObject* bus = world.findWithTag("bus");
  EXPECT_LT(flat(pts.front(), bus->transform().position()), 1.0f);

  // Stops: on the route, in the order their names give, the last one ending the level.
  kb::GameObject* stops = world.findPath(root + "/Stops");
  ASSERT_NE(stops, nullptr);
  ASSERT_FALSE(stops->children().empty());
  float previous = -1;
  for (kb::GameObject* s : stops->children()) {
    auto [off, at] = nearest(pts, s->transform().position());
    EXPECT_LT(off, 1.0f) << s->path() << " stands off the route";
    EXPECT_GT(at, previous + 10) << s->path() << " comes before the stop named ahead of it";
    previous = at;
  }
  float total = nearest(pts, pts.back()).second;
  EXPECT_GT(total - previous, 12) << "the route ends inside the last stop of level " << level;

  // Nothing solid near the road: hazards beside it, buildings and trees well away.
  std::vector<kb::GameObject*> all;
  for (kb::GameObject* r : world.roots()) collect(r, all);
  for (kb::GameObject* o : all) {
    if (!o->activeInHierarchy()) continue;
    auto* box = o->get<kb::BoxCollider>();
    if (!box || box->isTrigger) continue;
    if (o->path().find("Ground") != std::string::npos) continue;
    if (auto* m = o->get<kb::Mesh>(); m && m->shape == "road") continue;  // the road itself
    if (o->tag() == "car" || o->tag() == "bus") continue;
    // The hazards stand on the verge; everything else keeps off the road and its verge.
    float clearance = o->tag() == "hit" ? 4.0f : 6.0f;
    const kb::Transform& t = o->transform();
    float off = 1e9f;
    for (float sx : {-0.5f, 0.0f, 0.5f})
      for (float sz : {-0.5f, 0.0f, 0.5f}) {
        kb::Vec3 local{box->center.x + sx * box->size.x, 0, box->center.z + sz * box->size.z};
        off = std::min(off, nearest(pts, t.position() + t.rotation().rotate(local)).first);
      }
    EXPECT_GT(off, clearance) << o->path() << " stands in the way of level " << level;
  }
}

// The whole route runs on road surface (a collider under a road mesh), where the wheels roll
// freely: a gap would drop the bus to its speed on grass.
TEST_P(ContentTest, RouteRunsOnRoadSurface) {
  auto [scene, level] = GetParam();
  play(scene, level);
  auto* route = world.findPath("Levels/Level" + std::to_string(level) + "/Route")->get<kb::Route>();
  std::vector<kb::GameObject*> all, roads;
  for (kb::GameObject* r : world.roots()) collect(r, all);
  for (kb::GameObject* o : all) {
    auto* m = o->get<kb::Mesh>();
    auto* b = o->get<kb::BoxCollider>();
    if (o->activeInHierarchy() && m && m->shape == "road" && b && !b->isTrigger) roads.push_back(o);
  }
  ASSERT_FALSE(roads.empty());
  int off = 0;
  for (const kb::Vec3& p : route->worldPoints()) {
    bool on = false;
    for (kb::GameObject* o : roads) {
      auto* b = o->get<kb::BoxCollider>();
      const kb::Transform& t = o->transform();
      kb::Vec3 local = t.rotation().inverse().rotate(p - t.position()) - b->center;
      // 0.6 m each side: the bus's wheels on the road, not just its middle
      if (std::fabs(local.x) <= 0.5f * b->size.x - 0.6f && std::fabs(local.z) <= 0.5f * b->size.z &&
          std::fabs(local.y) < 1) {
        on = true;
        break;
      }
    }
    if (!on && ++off <= 3)
      ADD_FAILURE() << "level " << level << ": off the road at " << p.x << ", " << p.z;
  }
  EXPECT_EQ(off, 0);
}

INSTANTIATE_TEST_SUITE_P(BothPlayScenes, ContentTest, KB_EVERY_PLAY_LEVEL);

// The bus driven at full throttle at a hill, a tree, a building or a fence stops against it:
// its front never gets past the object's near side.
struct SolidWorldTest : ContentWorldTest {};

TEST_F(SolidWorldTest, TheBusCannotDriveIntoTheScenery) {
  struct Case {
    const char* scene;
    int level;
    const char* object;
    float reach;  // m from the object's centre its solid part keeps the bus front
  };
  const Case cases[] = {
      {"gameplay", 1, "Offroad/Hills/Hill0", 0},  // reach from its size, below
      {"gameplay", 1, "Offroad/Hills/Hill7", 0},
      {"gameplay", 1, "Offroad/Trees/Tree5", 0.3f},
      {"gameplay", 1, "Offroad/Fences/Fence0", 0.05f},
      {"gameplay1", 11, "City/Buildings/Building3", 6.5f},
  };
  for (const Case& c : cases) {
    *kb::World::processInt("levelnum") = c.level;
    world.loadSceneNow(c.scene);
    for (int i = 0; i < 60 * 4; ++i) world.frame(1.0 / 60.0);  // past the opening shot
    kb::GameObject* target = world.findPath(c.object);
    ASSERT_NE(target, nullptr) << c.object;
    // Only the one object stands in the way: the rest of the scenery, the hazards and the
    // traffic are taken away.
    kb::GameObject* group = target->parent();
    for (kb::GameObject* o : group->children())
      if (o != target) o->SetActive(false);
    for (kb::GameObject* o : group->parent()->children())
      if (o != group && o->name() != "Ground") o->SetActive(false);
    std::string level = "Levels/Level" + std::to_string(c.level);
    world.findPath(level + "/Hazards")->SetActive(false);
    world.findPath(level + "/Traffic")->SetActive(false);
    float reach = c.reach;
    if (reach == 0) {  // a hill: solid from 0.72 of its radius (its cap reaches out to 0.8)
      float r = 0.5f * target->get<kb::Mesh>()->size.x;
      reach = 0.72f * r;
    }
    kb::GameObject* bus = world.findWithTag("bus");
    kb::Vec3 centre = target->transform().position();
    // Line up on it across the fence, or from the side of the bus's start for the others.
    kb::Vec3 from = bus->transform().position() - centre;
    if (std::string(c.object).find("Fence") != std::string::npos)
      from = target->transform().rotation().rotate({1, 0, 0});
    from.y = 0;
    from = from.normalized();
    float y = bus->transform().position().y;
    kb::Vec3 start = centre + from * (reach + 20);
    start.y = y;
    bus->transform().setPosition(start);
    bus->transform().setEulerAngles({0, std::atan2(-from.x, -from.z) * 57.29578f, 0});
    auto* vc = bus->get<kb::VehicleController>();
    float closest = 1e9f;
    for (int i = 0; i < 60 * 10; ++i) {
      vc->throttle = 1;
      vc->brake = 0;
      world.frame(1.0 / 60.0);
      kb::Vec3 front = bus->transform().position() + bus->transform().rotation().rotate({0, 0, 6});
      kb::Vec3 d = front - centre;
      closest = std::min(closest, d.x * from.x + d.z * from.z);
    }
    EXPECT_GT(closest, reach - 0.5f) << c.object << ": the bus drove into it";
    EXPECT_LT(closest, reach + 6) << c.object << ": the bus never reached it";
    world.unloadScene();
  }
}

// The bus reversed slowly up to a hill, a tree or a building, turned several ways: the chase
// camera behind it is pulled in front of the scenery and is never inside any hill, tree crown
// or building as drawn.
TEST_F(SolidWorldTest, TheChaseCameraStaysOutOfTheScenery) {
  struct Case {
    const char* scene;
    int level;
    const char* object;
    float reach;  // m from the object's centre to its foot, roughly
  };
  const Case cases[] = {
      {"gameplay", 1, "Offroad/Hills/Hill0", 0},
      {"gameplay", 1, "Offroad/Hills/Hill3", 0},
      {"gameplay", 1, "Offroad/Trees/Tree5", 1},
      {"gameplay1", 11, "City/Buildings/Building3", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    *kb::World::processInt("levelnum") = c.level;
    world.loadSceneNow(c.scene);
    for (int i = 0; i < 60 * 4; ++i) world.frame(1.0 / 60.0);  // past the opening shot
    kb::GameObject* target = world.findPath(c.object);
    ASSERT_NE(target, nullptr);
    // Only the one object stands near: hills overlap, and the bus must be placed on open ground.
    for (kb::GameObject* o : target->parent()->children())
      if (o != target) o->SetActive(false);
    for (kb::GameObject* o : target->parent()->parent()->children())
      if (o != target->parent() && o->name() != "Ground") o->SetActive(false);
    std::string level = "Levels/Level" + std::to_string(c.level);
    world.findPath(level + "/Hazards")->SetActive(false);
    world.findPath(level + "/Traffic")->SetActive(false);
    // What the camera must keep out of: every solid sphere and solid building drawn.
    std::vector<kb::GameObject*> all, spheres, boxes;
    for (kb::GameObject* r : world.roots()) collect(r, all);
    for (kb::GameObject* o : all) {
      auto* m = o->get<kb::Mesh>();
      auto* b = o->get<kb::BoxCollider>();
      if (!m || !b || b->isTrigger || !o->activeInHierarchy()) continue;
      if (m->shape == "sphere" && b->sphere) spheres.push_back(o);
      if (m->shape == "box" && o->parent() && o->parent()->name() == "Buildings")
        boxes.push_back(o);
    }
    ASSERT_FALSE(spheres.empty() && boxes.empty());
    float reach = c.reach > 0 ? c.reach : 0.4f * target->get<kb::Mesh>()->size.x;
    kb::GameObject* bus = world.findWithTag("bus");
    kb::GameObject* cam = world.findPath(bus->name() + "/DriveCam/Chase");
    ASSERT_NE(cam, nullptr);
    auto* vc = bus->get<kb::VehicleController>();
    kb::Vec3 centre = target->transform().position();
    int pulledIn = 0;
    for (float turn : {0.0f, 30.0f, -45.0f}) {
      SCOPED_TRACE(testing::Message() << "turned " << turn);
      kb::Vec3 from = bus->transform().position() - centre;
      from.y = 0;
      from = from.normalized();
      float a = turn * 3.14159265f / 180;
      kb::Vec3 away{from.x * std::cos(a) + from.z * std::sin(a), 0,
                    -from.x * std::sin(a) + from.z * std::cos(a)};
      kb::Vec3 start = centre + from * (reach + 8);
      start.y = bus->transform().position().y;
      bus->transform().setPosition(start);
      bus->transform().setEulerAngles({0, std::atan2(away.x, away.z) * 57.29578f, 0});
      for (int f = 0; f < 60 * 8; ++f) {
        vc->throttle = vc->speed > -2 ? -1.0f : 0;  // backing up at walking pace
        world.frame(1.0 / 60.0);
        kb::Vec3 eye = cam->transform().position();
        for (kb::GameObject* o : spheres)
          ASSERT_LT(drawn::sphereDepth(*o, eye), 0) << "frame " << f << ": inside " << o->name();
        for (kb::GameObject* o : boxes)
          ASSERT_LT(drawn::boxDepth(*o, eye), 0) << "frame " << f << ": inside " << o->name();
      }
      if (cam->get<kb::ChaseCamera>()->reach < 0.95f) ++pulledIn;
    }
    EXPECT_GT(pulledIn, 0) << "the scenery never stood in the camera's way";
    world.unloadScene();
  }
}

}  // namespace
