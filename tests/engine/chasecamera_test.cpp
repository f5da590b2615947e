// Chase cameras: behind and above the bus looking at it, swinging round smoothly when it
// turns, the cockpit view, and the fallback to the object tagged "bus".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/chasecamera.h"
#include "engine/physics_fixture.h"
#include "engine/world.h"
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

using ChaseViewTest = WorldTest;

// The view from a chase camera: where a world point falls on a 16:9 screen (0..1, y down).
struct Screen {
  float x, y;
  bool inView() const { return x >= 0 && x <= 1 && y >= 0 && y <= 1; }
};
Screen project(const kb::GameObject& cam, kb::Vec3 p) {
  const kb::Transform& t = cam.transform();
  kb::Vec3 local = t.rotation().inverse().rotate(p - t.position());
  float tanHalf = std::tan(60 * 3.14159265f / 360);
  if (local.z <= 0) return {-1, -1};
  return {0.5f + local.x / local.z / (2 * tanHalf * 16.0f / 9),
          0.5f - local.y / local.z / (2 * tanHalf)};
}

// The settings of the game's chase view, on a bus driving along +z.
const char* kDriving = R"({"objects": [
  {"name": "Bus", "tag": "bus"},
  {"name": "Chase", "components": [{"type": "Camera"},
    {"type": "ChaseCamera", "target": "Bus", "distance": 14, "height": 6.5, "lookAhead": 8}]},
  {"name": "Straight", "components": [{"type": "Camera"},
    {"type": "ChaseCamera", "target": "Bus", "distance": 14, "height": 6.5, "lookAhead": 8,
     "leadTime": 0}]}]})";

TEST_F(ChaseViewTest, TheChaseViewShowsTheRoadAheadWithTheBusLow) {
  load(kDriving);
  kb::Transform& bus = obj("Bus")->transform();
  struct Case {
    float speed;      // m/s
    float busLowest;  // the bus's middle at least this far down the screen
  };
  for (Case c : {Case{0, 0.55f}, Case{11, 0.62f}, Case{16, 0.62f}}) {
    SCOPED_TRACE(testing::Message() << c.speed << " m/s");
    for (int f = 0; f < 240; ++f) {
      bus.setPosition(bus.position() + kb::Vec3{0, 0, c.speed / 60});
      frames(1);
    }
    kb::Vec3 b = bus.position();
    Screen middle = project(*obj("Chase"), b + kb::Vec3{0, 1.5f, 0});
    EXPECT_TRUE(middle.inView());
    EXPECT_GT(middle.y, c.busLowest) << "the bus sits low in the picture";
    EXPECT_NEAR(middle.x, 0.5f, 0.01f);
    // The road from 20 m beyond the bus's front (6 m ahead of its middle) to 40 m past that
    // is in the picture, above the bus's roof at the front: not hidden behind the bus.
    Screen roof = project(*obj("Chase"), b + kb::Vec3{0, 3, 6});
    for (float ahead : {26.0f, 46.0f, 66.0f, 80.0f}) {
      Screen road = project(*obj("Chase"), b + kb::Vec3{0, 0, ahead});
      EXPECT_TRUE(road.inView()) << ahead << " m ahead";
      EXPECT_LT(road.y, roof.y) << ahead << " m ahead: over the roof, not behind the bus";
    }
  }
}

TEST_F(ChaseViewTest, TheChaseViewLooksALittleIntoBends) {
  load(kDriving);
  kb::Transform& bus = obj("Bus")->transform();
  auto yawOf = [](const kb::GameObject& o) {
    kb::Vec3 f = o.transform().forward();
    return std::atan2(f.x, f.z) * 57.2958f;
  };
  for (float turn : {20.0f, -20.0f}) {  // degrees a second, right then left, at 10 m/s
    SCOPED_TRACE(testing::Message() << turn << " degrees a second");
    float heading = 0;
    for (int f = 0; f < 90; ++f) {
      heading += turn / 60;
      bus.setEulerAngles({0, heading, 0});
      bus.setPosition(bus.position() + bus.forward() * (10.0f / 60));
      frames(1);
    }
    float into = std::remainder(yawOf(*obj("Chase")) - yawOf(*obj("Straight")), 360.0f);
    EXPECT_GT(into * turn, 0) << "turned further into the bend";
    EXPECT_LT(std::fabs(into), 12) << "but only a little";
    EXPECT_LT(std::fabs(std::remainder(yawOf(*obj("Chase")) - heading, 360.0f)), 25)
        << "and still looks down the road";
  }
}

using ChasePhysicsTest = PhysicsTest;

// A wall behind the bus: the camera comes in front of it at once, and goes back out smoothly
// once it is gone. Trigger volumes and the bus's own colliders never pull it in.
TEST_F(ChasePhysicsTest, TheChaseCameraIsPulledInFrontOfWhatStandsBehind) {
  load(std::string(R"({"objects": [)") + kGround + R"(,
    {"name": "Bus", "tag": "bus", "children": [
      {"name": "Own", "position": [0, 3, -9],
       "components": [{"type": "BoxCollider", "size": [4, 4, 1]}]}]},
    {"name": "Volume", "position": [0, 0, -11],
     "components": [{"type": "BoxCollider", "trigger": true, "size": [10, 20, 1]}]},
    {"name": "Wall", "active": false, "position": [0, 0, -7],
     "components": [{"type": "BoxCollider", "size": [10, 20, 1]}]},
    {"name": "Chase", "components": [{"type": "Camera"},
      {"type": "ChaseCamera", "target": "Bus", "distance": 14, "height": 6.5}]}]})");
  frames(2);
  EXPECT_NEAR(pos("Chase").z, -14, 1e-3) << "a volume and the bus's own box change nothing";
  obj("Wall")->SetActive(true);
  frames(1);
  EXPECT_GT(pos("Chase").z, -7 + 0.2f) << "in front of the wall the next frame";
  EXPECT_LT(pos("Chase").z, -5);
  EXPECT_GT(pos("Chase").y, 1) << "along the line from the bus, not down into the ground";
  obj("Wall")->SetActive(false);
  float last = pos("Chase").z;
  float biggestStep = 0;
  for (int f = 0; f < 240; ++f) {
    frames(1);
    biggestStep = std::max(biggestStep, last - pos("Chase").z);
    last = pos("Chase").z;
  }
  EXPECT_NEAR(pos("Chase").z, -14, 0.05f) << "back out";
  EXPECT_LT(biggestStep, 0.4f) << "smoothly";
}

// A strike jolts the chase view for a moment; then it stands where it stood.
TEST_F(ChaseViewTest, AStrikeShakesTheChaseViewBriefly) {
  load(R"({"objects": [
    {"name": "Bus", "tag": "bus", "components": [{"type": "Feedback"}]},
    {"name": "Cone", "tag": "hit", "position": [0, 0, 8]},
    {"name": "Chase", "components": [{"type": "Camera"},
      {"type": "ChaseCamera", "target": "Bus", "distance": 14, "height": 6.5}]}]})");
  frames(2);
  kb::Vec3 still = obj("Chase")->transform().position();
  world.deliver({kb::ContactKind::Collide, obj("Bus")->id(), obj("Cone")->id()});
  float most = 0;
  for (int f = 0; f < 12; ++f) {
    frames(1);
    most = std::max(most, (obj("Chase")->transform().position() - still).length());
  }
  EXPECT_GT(most, 0.05f);
  EXPECT_LT(most, 0.5f);
  frames(30);
  EXPECT_LT((obj("Chase")->transform().position() - still).length(), 1e-4f);
}

}  // namespace
