// The autopilot drives the fixture level through real physics with the game's own stop
// classes: it slows into the boarding stop, waits while held, drives on when released, and
// the end station completes the level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/autopilot.h"
#include "engine/physics_fixture.h"
#include "engine/store.h"

namespace {

struct AutopilotTest : PhysicsTest {
  void SetUp() override {
    PhysicsTest::SetUp();
    *kb::World::processInt("levelnum") = 1;
    world.loadSceneNow(std::string(KERBSIDE_TEST_DIR) + "/fixtures/physics/level.json");
  }
};

TEST_F(AutopilotTest, DrivesTheFixtureLevelToItsCompletion) {
  kb::Autopilot pilot(world);
  auto* vc = obj("Bus")->get<kb::VehicleController>();
  const float frameLimit = vc->maxSpeed / 60 + 0.01f;
  float fastest = 0, arrival = -1, jump = 0;
  int heldFrames = 0, movedWhileHeld = 0, framesAfterRelease = 0;
  double distanceAfterRelease = 0;
  kb::Vec3 last = pos("Bus");
  bool wasHeld = false;
  int frame = 0;
  for (; frame < 60 * 120 && pilot.outcome() == kb::Autopilot::Outcome::Running; ++frame) {
    pilot.update();
    if (pilot.held()) {
      EXPECT_EQ(vc->brake, 1);  // waiting, foot on the brake
    }
    frames(1);
    kb::Vec3 now = pos("Bus");
    float step = (now - last).length();
    jump = std::max(jump, step);
    fastest = std::max(fastest, vc->speed);
    if (pilot.held() && !wasHeld && arrival < 0) arrival = std::fabs(vc->speed);
    if (pilot.held() && wasHeld) {
      ++heldFrames;
      if (!(now == last)) ++movedWhileHeld;
    }
    if (pilot.stopsServed() == 1 && !pilot.held()) {
      ++framesAfterRelease;
      distanceAfterRelease += step;
    }
    wasHeld = pilot.held();
    last = now;
  }
  EXPECT_EQ(pilot.outcome(), kb::Autopilot::Outcome::Completed);
  EXPECT_EQ(pilot.stopsServed(), 2);  // the boarding stop, then the end station
  double seconds = frame / 60.0;
  EXPECT_GT(seconds, 30);
  EXPECT_LT(seconds, 90);

  // It drove with the controller: never faster than the bus goes, no jumps.
  EXPECT_LT(jump, frameLimit);
  EXPECT_GT(fastest, 8);  // open road at cruising speed
  EXPECT_LT(fastest, vc->maxSpeed);
  // It came into the stop slowly, was held still, and drove on once released.
  EXPECT_LT(arrival, 0.5f);        // held: stopped dead
  EXPECT_GT(heldFrames, 60 * 10);  // the boarding stop holds the bus 11 s
  EXPECT_EQ(movedWhileHeld, 0);
  EXPECT_GT(distanceAfterRelease, 50);

  // What the game made of it: the walkers boarded, nothing was struck, level 2 is unlocked.
  EXPECT_TRUE(obj("Bus/Seat1")->activeSelf());
  EXPECT_FALSE(obj("Walkers/W1")->activeSelf());
  EXPECT_EQ(obj("Canvas/Hits")->get<kb::Text>()->text, "");
  EXPECT_FALSE(obj("Canvas/Crash")->activeSelf());
  EXPECT_FALSE(obj("Canvas/LevelFail")->activeSelf());
  EXPECT_TRUE(obj("Canvas/LevelComplete")->activeSelf());
  EXPECT_EQ(world.store()->getString("level2"), "unlocked");
}

TEST_F(AutopilotTest, ComesIntoAStopAtACrawl) {
  kb::Autopilot pilot(world);
  auto* vc = obj("Bus")->get<kb::VehicleController>();
  float entering = -1;
  for (int i = 0; i < 60 * 40 && pilot.stopsServed() == 0; ++i) {
    pilot.update();
    float before = vc->speed;
    frames(1);
    if (pilot.stopsServed() == 0 && obj("Bus")->get<kb::RigidBody>()->isKinematic)
      entering = before;
    if (entering >= 0) break;
  }
  EXPECT_GT(entering, 1.0f);  // still rolling when the stop took hold...
  EXPECT_LT(entering, 3.5f);  // ...but slowly
}

// A car standing on the road ahead: in the bus's lane the autopilot stops short of it and
// waits; in the other lane it drives on past.
TEST_F(AutopilotTest, WaitsBehindACarInItsLaneAndPassesOneInTheOther) {
  struct Case {
    float x;  // m beside the route
    bool blocks;
  };
  for (Case c : {Case{0.0f, true}, Case{1.5f, true}, Case{3.8f, false}}) {
    std::ifstream in(std::string(KERBSIDE_TEST_DIR) + "/fixtures/physics/level.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    scene["objects"].push_back(
        {{"name", "Car"},
         {"tag", "car"},
         {"position", {c.x, 0, 40}},
         {"components",
          {{{"type", "BoxCollider"}, {"size", {1.9, 1.5, 4.2}}, {"center", {0, 0.75, 0}}}}}});
    world.setTimeScale(1);  // a case that struck the car has all but stopped the clock
    load(scene.dump());
    kb::Autopilot pilot(world);
    auto* vc = obj("Bus")->get<kb::VehicleController>();
    float gap = 1e9f;  // bus front to the car's rear, m
    for (int i = 0; i < 60 * 25; ++i) {
      pilot.update();
      frames(1);
      gap = std::min(gap, 40 - 2.1f - (pos("Bus").z + 6));
    }
    if (c.blocks) {
      EXPECT_GT(gap, 1) << "car " << c.x << " m off the route";
      EXPECT_LT(gap, 10) << "car " << c.x << " m off the route";
      EXPECT_NEAR(vc->speed, 0, 0.1f);
    } else {
      EXPECT_GT(pos("Bus").z, 50) << "car " << c.x << " m off the route";
    }
    EXPECT_FALSE(obj("Canvas/Crash")->activeSelf());
  }
}

// A car hanging from a group that stands still while the bus sets off, and is then moved or
// turned so that the car stands in the bus's lane: the autopilot sees it there and stops.
TEST_F(AutopilotTest, SeesACarWhereverTheGroupItHangsFromPutsIt) {
  struct Case {
    const char* what;
    kb::Vec3 position, euler;  // the group's, as loaded; then it is put back at the origin
  };
  for (Case c : {Case{"moved", {12, 0, 0}, {0, 0, 0}}, Case{"turned", {0, 0, 0}, {0, 90, 0}}}) {
    SCOPED_TRACE(c.what);
    std::ifstream in(std::string(KERBSIDE_TEST_DIR) + "/fixtures/physics/level.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    scene["objects"].push_back(
        {{"name", "Traffic"},
         {"position", {c.position.x, c.position.y, c.position.z}},
         {"rotation", {c.euler.x, c.euler.y, c.euler.z}},
         {"children",
          {{{"name", "Car"},
            {"tag", "car"},
            {"position", {0, 0, 40}},
            {"components",
             {{{"type", "BoxCollider"}, {"size", {1.9, 1.5, 4.2}}, {"center", {0, 0.75, 0}}}}}}}}});
    world.setTimeScale(1);
    load(scene.dump());
    kb::Autopilot pilot(world);
    auto* vc = obj("Bus")->get<kb::VehicleController>();
    float gap = 1e9f;
    for (int i = 0; i < 60 * 25; ++i) {
      if (i == 60) {
        obj("Traffic")->transform().setLocalPosition({0, 0, 0});
        obj("Traffic")->transform().setLocalEulerAngles({0, 0, 0});
      }
      pilot.update();
      frames(1);
      gap = std::min(gap, 40 - 2.1f - (pos("Bus").z + 6));
    }
    EXPECT_GT(gap, 1);
    EXPECT_LT(gap, 10);
    EXPECT_NEAR(vc->speed, 0, 0.1f);
    EXPECT_FALSE(obj("Canvas/Crash")->activeSelf());
  }
}

// Round the fixture's two bends (quarter circles of 20 m radius drawn with points every 15
// degrees) the bus keeps near the speed each point of them allows (1.8 m/s^2 sideways: about
// 6 m/s; it runs a little over between the points), where it reaches 10 m/s on the straights.
// A point of a bend left out lets it run well over 7 m/s there.
TEST_F(AutopilotTest, TakesEveryPointOfABendAtTheBendsSpeed) {
  kb::Autopilot pilot(world);
  auto* vc = obj("Bus")->get<kb::VehicleController>();
  const double arcs[][2] = {{60, 60 + 31.4}, {60 + 31.4 + 50, 60 + 31.4 + 50 + 31.4}};
  float inBends = 0, between = 0;
  for (int f = 0; f < 60 * 60 && pilot.outcome() == kb::Autopilot::Outcome::Running; ++f) {
    pilot.update();
    frames(1);
    double middle = pilot.progress() + vc->wheelBase / 2;
    bool bend = false;
    for (const auto& a : arcs) bend = bend || (middle > a[0] + 2 && middle < a[1] - 2);
    (bend ? inBends : between) = std::max(bend ? inBends : between, vc->speed);
  }
  EXPECT_LT(inBends, 7.2f);
  EXPECT_GT(between, 8);
}

TEST_F(AutopilotTest, AStandingBusWithoutARouteIsLeftStanding) {
  obj("Level1")->SetActive(false);
  kb::Autopilot pilot(world);
  for (int i = 0; i < 120; ++i) {
    pilot.update();
    frames(1);
  }
  EXPECT_FALSE(pilot.hasRoute());
  EXPECT_TRUE(pilot.hasBus());
  EXPECT_NEAR(pos("Bus").z, 0, 0.01);
  EXPECT_EQ(pilot.outcome(), kb::Autopilot::Outcome::Running);
}

}  // namespace
