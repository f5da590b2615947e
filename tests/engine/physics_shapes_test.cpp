// Solid drawn spheres through real Bullet: the bus driven at a hill from every side stops
// against the slope the player sees, and the chase camera is never pulled inside one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/chasecamera.h"
#include "engine/drawn_shapes.h"
#include "engine/physics_fixture.h"

namespace {

// A hill as the content draws one: a sphere of radius 30 whose centre lies 18 m under the
// ground, 40 m ahead of the bus; `solid` is its collider's JSON.
std::string hillScene(const std::string& solid, const std::string& bus) {
  return std::string(R"({"objects": [)") + kGround + R"(,
    {"name": "Hill", "position": [0, -18, 40], "components": [
      {"type": "Mesh", "shape": "sphere", "size": [60, 60, 60]})" +
         solid + "]}," + bus + "]}";
}
const char* kSolid = R"(, {"type": "BoxCollider", "sphere": true, "size": [60, 60, 60]})";

// Points over the whole surface of the bus's hull box, in the bus's frame.
std::vector<kb::Vec3> hullPoints(const kb::VehicleController& vc) {
  kb::VehicleSetup s = kb::vehicleSetup(vc);
  float y0 = s.hullBottom, y1 = 2 * s.hullHalf.y;
  std::vector<kb::Vec3> out;
  constexpr int n = 8;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      for (int k = 0; k <= n; ++k) {
        if (i % n && j % n && k % n) continue;  // on a face only
        out.push_back({-s.hullHalf.x + 2 * s.hullHalf.x * i / n, y0 + (y1 - y0) * j / n,
                       -s.hullHalf.z + 2 * s.hullHalf.z * k / n});
      }
  return out;
}

using HillTest = PhysicsTest;

TEST_F(HillTest, TheBusStopsAgainstTheDrawnSlopeFromEverySide) {
  struct Case {
    const char* what;
    float x, z, yaw;  // where the bus starts, facing (degrees; 0 is +z, towards the hill)
    float throttle;
  };
  const Case cases[] = {
      {"head on", 0, 0, 0, 1},
      {"glancing, off its middle", 14, 0, 0, 1},
      {"at an angle", -20, 5, 35, 1},
      {"reversing into it", 0, 0, 180, -1},
      {"along a facet's edge", 0, 40 - 36 * 0.866f, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(hillScene(kSolid, busObject()));
    kb::GameObject* bus = obj("Bus");
    bus->transform().setPosition({c.x, 0, c.z});
    bus->transform().setEulerAngles({0, c.yaw, 0});
    auto* vc = bus->get<kb::VehicleController>();
    std::vector<kb::Vec3> pts = hullPoints(*vc);
    float deepest = -1e9f;
    for (int f = 0; f < 60 * 8; ++f) {
      vc->throttle = c.throttle;
      frames(1);
      const kb::Transform& t = bus->transform();
      for (const kb::Vec3& p : pts)
        deepest = std::max(deepest,
                           drawn::sphereDepth(*obj("Hill"), t.position() + t.rotation().rotate(p)));
    }
    EXPECT_LT(deepest, 0.05f) << "the bus got inside the hill";
    EXPECT_GT(deepest, -1.0f) << "the bus never reached the hill";
  }
}

// Without its collider the same hill lets the bus in: the check above can fail.
TEST_F(HillTest, AHillDrawnButNotSolidLetsTheBusIn) {
  load(hillScene("", busObject()));
  auto* vc = obj("Bus")->get<kb::VehicleController>();
  float deepest = -1e9f;
  for (int f = 0; f < 60 * 8; ++f) {
    vc->throttle = 1;
    frames(1);
    deepest = std::max(deepest, drawn::sphereDepth(*obj("Hill"), pos("Bus") + kb::Vec3{0, 1, 6}));
  }
  EXPECT_GT(deepest, 1.0f);
}

// The bus stands with its back to the hill, at several distances and headings: wherever the
// camera would stand inside the hill it is pulled in, and stays outside the drawn slope.
TEST_F(HillTest, TheChaseCameraIsKeptOutOfTheHill) {
  load(hillScene(kSolid, R"({"name": "Bus", "tag": "bus"},
    {"name": "Chase", "components": [{"type": "Camera"},
      {"type": "ChaseCamera", "target": "Bus", "distance": 14, "height": 6.5}]})"));
  kb::GameObject* hill = obj("Hill");
  kb::Transform& bus = obj("Bus")->transform();
  int pulledIn = 0;
  for (float gap : {1.0f, 4.0f, 8.0f, 12.0f})          // m from the hill's foot
    for (float turn : {0.0f, 25.0f, -50.0f, 70.0f}) {  // degrees off facing straight away
      SCOPED_TRACE(testing::Message() << gap << " m off, turned " << turn);
      // On the ground round the hill (foot radius 24 m), facing away from it.
      float a = turn * 3.14159265f / 180;
      kb::Vec3 out{std::sin(a), 0, -std::cos(a)};
      bus.setPosition(kb::Vec3{0, 0, 40} + out * (24 + gap));
      bus.setEulerAngles({0, std::atan2(out.x, out.z) * 57.29578f, 0});
      obj("Chase")->get<kb::ChaseCamera>()->placed = false;  // placed afresh behind it
      for (int f = 0; f < 30; ++f) {
        frames(1);
        kb::Vec3 eye = pos("Chase");
        ASSERT_LT(drawn::sphereDepth(*hill, eye), 0) << "frame " << f << ": inside the hill";
      }
      if (obj("Chase")->get<kb::ChaseCamera>()->reach < 0.99f) ++pulledIn;
    }
  EXPECT_GE(pulledIn, 6) << "these places put the wanted view inside the hill";
}

}  // namespace
