// Chase cameras: behind and above the bus looking at it, swinging round smoothly when it
// turns, the cockpit view, and the fallback to the object tagged "bus".
#include <gtest/gtest.h>

#include <cmath>

#include "engine/chasecamera.h"
#include "engine/world_fixture.h"

namespace {

const char* kScene = R"({"objects": [
  {"name": "Bus", "tag": "bus", "position": [10, 0, 20]},
  {"name": "Rig", "children": [
    {"name": "Chase", "components": [{"type": "Camera"},
      {"type": "ChaseCamera", "target": "Bus", "distance": 12, "height": 5, "follow": 3}]},
    {"name": "Cockpit", "active": false, "components": [{"type": "Camera"},
      {"type": "ChaseCamera", "cockpit": true, "eye": [-0.6, 2.4, 5]}]}]}]})";

struct ChaseTest : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    load(kScene);
  }
  kb::Transform& bus() { return obj("Bus")->transform(); }
  kb::Vec3 at(const char* path) { return obj(path)->transform().position(); }
  // How far (degrees) the camera's view is from pointing at the bus.
  float offAim(const char* path) {
    kb::Vec3 to = (bus().position() + kb::Vec3{0, 1.5f, 0} - at(path)).normalized();
    return std::acos(std::min(1.0f, obj(path)->transform().forward().dot(to))) * 57.2958f;
  }
};

TEST_F(ChaseTest, SitsBehindAndAboveLookingAtTheBus) {
  frames(1);
  kb::Vec3 cam = at("Rig/Chase");
  EXPECT_NEAR(cam.x, 10, 1e-3);  // no swoop in from where the rig stood
  EXPECT_NEAR(cam.z, 20 - 12, 1e-3);
  EXPECT_NEAR(cam.y, 5, 1e-3);
  EXPECT_LT(offAim("Rig/Chase"), 20);
  // Driving on, it stays 12 m behind.
  for (int i = 0; i < 60; ++i) {
    bus().setPosition(bus().position() + kb::Vec3{0, 0, 0.2f});
    frames(1);
  }
  EXPECT_NEAR(at("Rig/Chase").z, bus().position().z - 12, 1e-3);
}

TEST_F(ChaseTest, SwingsRoundSmoothlyWhenTheBusTurns) {
  frames(1);
  bus().setEulerAngles({0, 90, 0});  // now facing +x: behind is -x
  frames(1);
  kb::Vec3 first = at("Rig/Chase");
  EXPECT_GT(first.z, 20 - 12.1f);  // it has only begun to move round
  EXPECT_LT(first.x, 10 - 0.1f);
  float lastStep = 1e9f;
  kb::Vec3 prev = first;
  for (int i = 0; i < 180; ++i) {
    frames(1);
    float step = (at("Rig/Chase") - prev).length();
    EXPECT_LE(step, lastStep + 1e-3f);  // it eases in, never jerks
    lastStep = step;
    prev = at("Rig/Chase");
    EXPECT_LT(offAim("Rig/Chase"), 35);  // and keeps the bus in view all the way round
  }
  EXPECT_NEAR(at("Rig/Chase").x, 10 - 12, 0.1);
  EXPECT_NEAR(at("Rig/Chase").z, 20, 0.1);
}

TEST_F(ChaseTest, TheCockpitViewRidesInTheDriversSeat) {
  obj("Rig/Cockpit")->SetActive(true);
  bus().setEulerAngles({0, 90, 0});
  frames(1);
  kb::Vec3 eye = at("Rig/Cockpit");
  EXPECT_NEAR(eye.x, 10 + 5, 1e-3);  // 5 m forward is +x now
  EXPECT_NEAR(eye.y, 2.4, 1e-3);
  EXPECT_NEAR(eye.z, 20 + 0.6, 1e-3);  // the left seat
  kb::Vec3 f = obj("Rig/Cockpit")->transform().forward();
  EXPECT_NEAR(f.x, 1, 1e-3);  // looking where the bus faces
}

TEST_F(ChaseTest, WithoutATargetItFollowsTheObjectTaggedBus) {
  obj("Rig/Cockpit")->SetActive(true);
  frames(1);
  EXPECT_NEAR(at("Rig/Cockpit").z, 25, 1e-3);
  obj("Bus")->setTag("parked");
  bus().setPosition({0, 0, 0});
  frames(1);
  EXPECT_NEAR(at("Rig/Cockpit").z, 25, 1e-3);  // no bus in play: it stays
}

}  // namespace
