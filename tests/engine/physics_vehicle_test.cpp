// The bus on flat ground through real Bullet: driving, steering in both steering-wheel modes,
// braking, reversing, the kinematic hold at a stop, placement by the game, repeatable runs.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/runtime.h"

#include "engine/physics_fixture.h"

namespace {

struct BusTest : PhysicsTest {
  kb::VehicleController* vc = nullptr;
  kb::RigidBody* rb = nullptr;
  void SetUp() override {
    PhysicsTest::SetUp();
    load(std::string(R"({"objects": [)") + kGround + "," + busObject() + "]}");
    vc = obj("Bus")->get<kb::VehicleController>();
    rb = obj("Bus")->get<kb::RigidBody>();
  }
  kb::Vec3 bus() { return pos("Bus"); }
  float yaw() { return obj("Bus")->transform().eulerAngles().y; }
  // Holds a speed (m/s) with the throttle alone for the given seconds.
  void cruise(float speed, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      vc->throttle = vc->speed < speed ? 1.0f : 0.0f;
      frames(1);
    }
  }
};

TEST_F(BusTest, StandsOnItsWheelsAtRest) {
  run(3);
  EXPECT_NEAR(bus().y, 0, 0.01);  // the origin is the ground under the bus
  EXPECT_NEAR(bus().x, 0, 1e-3);
  EXPECT_NEAR(bus().z, 0, 1e-3);
  EXPECT_NEAR(vc->speed, 0, 1e-3);
}

TEST_F(BusTest, DrivesForwardUpToAboutSixtyKmh) {
  vc->throttle = 1;
  double t = 0;
  while (vc->speed < 30 / 3.6f && t < 20) {
    frames(1);
    t += 1.0 / 60;
  }
  EXPECT_GT(t, 2.5);  // a heavy bus, not a sports car
  EXPECT_LT(t, 8.0);
  run(20);
  EXPECT_GT(vc->speed * 3.6f, 57);
  EXPECT_LT(vc->speed * 3.6f, 61);
  EXPECT_GT(bus().z, 250);
  EXPECT_NEAR(bus().x, 0, 0.5);  // straight ahead, +z
  EXPECT_NEAR(bus().y, 0, 0.05);
  EXPECT_NEAR(rb->velocity.z, vc->speed, 0.05);
}

// Which input steers in which steering-wheel mode; +1 turns right (towards +x).
TEST_F(BusTest, SteersWithTheInputOfItsMode) {
  struct Case {
    bool wheelMode;
    float steer, wheelSteer;
    int expected;  // sign of the sideways travel
  } cases[] = {
      {false, 1, 0, 1}, {false, -1, 0, -1}, {false, 0, 1, 0},
      {true, 0, 1, 1},  {true, 0, -1, -1},  {true, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wheel mode " << c.wheelMode << ", steer " << c.steer
                                    << ", wheel " << c.wheelSteer);
    load(std::string(R"({"objects": [)") + kGround + "," + busObject() + "]}");
    vc = obj("Bus")->get<kb::VehicleController>();
    if (c.wheelMode)
      vc->SteeringWheelOn();
    else
      vc->SteeringWheelOff();
    cruise(6, 2);
    vc->steer = c.steer;
    vc->wheelSteer = c.wheelSteer;
    cruise(6, 3);
    float x = bus().x;
    if (c.expected == 0) {
      EXPECT_NEAR(x, 0, 0.05);
    } else {
      EXPECT_GT(x * static_cast<float>(c.expected), 5);
    }
  }
}

TEST_F(BusTest, SwitchingTheModeToItsStateOrEnablingAgainIsHarmless) {
  vc->SteeringWheelOn();
  vc->SteeringWheelOn();
  EXPECT_TRUE(vc->steeringWheel());
  vc->SteeringWheelOff();
  vc->SteeringWheelOff();
  EXPECT_FALSE(vc->steeringWheel());
  vc->Enable();
  vc->Enable();
  EXPECT_TRUE(vc->enabled());
  cruise(5, 3);
  EXPECT_GT(bus().z, 5);
}

TEST_F(BusTest, TurnsTightWhenSlowAndGentlyAtSpeed) {
  auto turn = [&](float speed) {
    load(std::string(R"({"objects": [)") + kGround + "," + busObject() + "]}");
    vc = obj("Bus")->get<kb::VehicleController>();
    cruise(speed, 12);
    vc->steer = 1;
    cruise(speed, 3);  // the wheels have turned and the bus is in a steady turn
    float before = yaw();
    cruise(speed, 0.5);
    float rate = std::fmod(yaw() - before + 360.0f, 360.0f) / 0.5f * 3.14159f / 180;  // rad/s
    return std::make_pair(vc->speed / rate, vc->speed * rate);  // radius, sideways pull
  };
  auto [slowRadius, slowPull] = turn(4);
  auto [fastRadius, fastPull] = turn(16);
  EXPECT_LT(slowRadius, 12);  // a city bus turns in about a lane width and a half
  EXPECT_GT(slowRadius, 7);
  EXPECT_GT(fastRadius, 4 * slowRadius);
  EXPECT_LT(fastPull, 6);  // what the steering allows at speed, m/s^2
  EXPECT_LT(slowPull, 6);
  EXPECT_GT(vc->speed, 14);  // the bus still rolls on its wheels, no spin
}

TEST_F(BusTest, BrakesFirmlyToAStandstillAndStays) {
  cruise(17, 14);
  float v0 = vc->speed;
  float z0 = bus().z;
  vc->throttle = 0;
  vc->brake = 1;
  double t = 0;
  while (vc->speed > 0.05f && t < 10) {
    frames(1);
    t += 1.0 / 60;
  }
  float distance = bus().z - z0;
  EXPECT_GT(v0, 16);
  EXPECT_LT(t, v0 / 4.0);  // at least 4 m/s^2
  EXPECT_GT(t, v0 / 7.0);  // at most 7 m/s^2: nobody flies through the windscreen
  EXPECT_LT(distance, v0 * v0 / (2 * 4.0f));
  float z1 = bus().z;
  run(3);
  EXPECT_NEAR(bus().z, z1, 0.01);
}

TEST_F(BusTest, ThrottleAgainstTheMotionBrakesThenReverses) {
  cruise(8, 6);
  vc->throttle = -1;
  run(0.5);
  EXPECT_GT(vc->speed, 0);  // still rolling forward, braking
  EXPECT_LT(vc->speed, 8);
  run(8);
  EXPECT_LT(vc->speed, -4);  // now backing up, at a walking-to-jogging pace
  EXPECT_GT(vc->speed, -5.5f);
  float z = bus().z;
  run(2);
  EXPECT_LT(bus().z, z - 8);
  EXPECT_NEAR(bus().x, 0, 0.5);
}

TEST_F(BusTest, ADisabledControllerDoesNotDrive) {
  vc->setEnabled(false);
  vc->throttle = 1;
  run(3);
  EXPECT_NEAR(bus().z, 0, 0.01);
  vc->Enable();
  run(3);
  EXPECT_GT(bus().z, 3);
}

TEST_F(BusTest, AKinematicHoldStopsItDeadAndReleaseLetsItDrive) {
  cruise(10, 8);
  ASSERT_GT(vc->speed, 9);
  rb->isKinematic = true;  // as a stop holds the bus
  frames(1);
  kb::Vec3 held = bus();
  kb::Vec3 heldRot = obj("Bus")->transform().eulerAngles();
  vc->throttle = 1;  // the driver keeps pressing: nothing moves
  run(3);
  EXPECT_EQ(bus(), held);
  EXPECT_EQ(obj("Bus")->transform().eulerAngles(), heldRot);
  EXPECT_EQ(vc->speed, 0);
  EXPECT_EQ(rb->velocity, kb::Vec3{});

  rb->isKinematic = false;  // released: it starts from rest and drives on
  frames(1);
  EXPECT_LT(vc->speed, 0.5f);
  run(4);
  EXPECT_GT(vc->speed, 5);
  EXPECT_GT(bus().z, held.z + 10);
  EXPECT_NEAR(bus().y, 0, 0.05);
}

TEST_F(BusTest, APlacementByTheGameMovesItThere) {
  frames(2);
  obj("Bus")->transform().setPosition({100, 0.2f, 50});  // as the level setup places it
  obj("Bus")->transform().setEulerAngles({0, 90, 0});
  run(2);
  EXPECT_NEAR(bus().x, 100, 0.02);
  EXPECT_NEAR(bus().z, 50, 0.02);
  EXPECT_NEAR(bus().y, 0, 0.02);
  cruise(5, 3);
  EXPECT_GT(bus().x, 105);  // yaw 90 faces +x
  EXPECT_NEAR(bus().z, 50, 0.3);
}

// The wheels stand on ground the game brings under them: a slab thinner than the gap under
// the hull, jumped in from aside, raised step by step, then taken away again.
TEST_F(BusTest, StandsOnASlabMovedUnderItsWheels) {
  load(std::string(R"({"objects": [)") + kGround + "," + busObject() + R"(,
      {"name": "Slab", "position": [30, -0.15, 0],
       "components": [{"type": "BoxCollider", "size": [8, 0.3, 16]}]}]})");
  vc = obj("Bus")->get<kb::VehicleController>();
  run(2);
  ASSERT_NEAR(bus().y, 0, 0.01);
  kb::Transform& slab = obj("Slab")->transform();
  slab.setPosition({0, -0.15f, 0});
  for (int i = 1; i <= 60; ++i) {
    slab.setPosition({0, -0.15f + 0.2f * static_cast<float>(i) / 60, 0});
    frames(1);
  }
  run(2);
  EXPECT_NEAR(bus().y, 0.2f, 0.02);
  slab.setPosition({30, -0.15f, 0});
  run(2);
  EXPECT_NEAR(bus().y, 0, 0.02);
  cruise(5, 3);  // and drives off as before
  EXPECT_GT(bus().z, 5);
}

// The same inputs give the same run, to the bit.
TEST_F(BusTest, TwoIdenticalRunsGiveIdenticalPositions) {
  const std::string scene = std::string(R"({"objects": [)") + kGround + "," + busObject() + R"(,
      {"name": "Wall", "position": [-4, 1.5, 40], "components": [{"type": "BoxCollider", "size": [4, 3, 1]}]},
      {"name": "Box", "position": [3, 3, 60], "rotation": [0, 30, 0],
       "components": [{"type": "BoxCollider", "size": [2, 2, 2]}, {"type": "RigidBody", "mass": 800}]}]})";
  auto runOnce = [&]() {
    world.setPhysics(std::make_unique<kb::BulletPhysics>());
    load(scene);
    auto* c = obj("Bus")->get<kb::VehicleController>();
    for (int i = 0; i < 900; ++i) {
      c->throttle = i < 600 ? 1.0f : -0.5f;
      c->steer = std::sin(i * 0.01f) * 0.4f;
      c->brake = i > 800 ? 1.0f : 0.0f;
      frames(1);
    }
    return std::make_pair(pos("Bus"), pos("Box"));
  };
  auto first = runOnce();
  auto second = runOnce();
  EXPECT_GT(first.first.z, 40);
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
}

}  // namespace

// The bus of the game's content (its own vehicle settings) on road and off it: how it pulls
// away, its top speed, how short it stops, and how grass and dirt hold it back.
struct DrivingFeelTest : PhysicsTest {
  kb::VehicleController* vc = nullptr;
  void start(bool road) {
    std::ifstream in(kb::findContentDir() + "/prefabs/bus.json");
    nlohmann::json prefab = nlohmann::json::parse(in);
    nlohmann::json controller;
    for (const auto& c : prefab["components"])
      if (c["type"] == "VehicleController") controller = c;
    ASSERT_FALSE(controller.is_null()) << "the content's bus has no vehicle controller";
    nlohmann::json ground = nlohmann::json::parse(kGround);
    if (!road) {  // bare ground: grass or dirt
      auto& comps = ground["components"];
      for (size_t i = comps.size(); i-- > 0;)
        if (comps[i]["type"] == "Mesh") comps.erase(i);
    }
    nlohmann::json bus = {
        {"name", "Bus"},
        {"tag", "bus"},
        {"components", {{{"type", "RigidBody"}, {"mass", controller["mass"]}}, controller}}};
    nlohmann::json scene = {{"objects", {ground, bus}}};
    load(scene.dump());
    vc = obj("Bus")->get<kb::VehicleController>();
    vc->Enable();
    run(1);
  }
  // Seconds of full throttle to reach the speed (km/h), at most `limit`.
  double timeTo(float kmh, double limit) {
    vc->throttle = 1;
    double t = 0;
    while (vc->speed * 3.6f < kmh && t < limit) {
      frames(1);
      t += 1.0 / 60;
    }
    return t;
  }
};

TEST_F(DrivingFeelTest, OnTheRoadPullsAwayTopsOutAndStopsShort) {
  start(true);
  EXPECT_LT(timeTo(30, 20), 5.0);
  run(40);
  EXPECT_GT(vc->speed * 3.6f, 60);
  EXPECT_LT(vc->speed * 3.6f, 70);

  // Down to 40 km/h, then the full brake.
  vc->throttle = 0;
  vc->brake = 0.3f;
  while (vc->speed * 3.6f > 40) frames(1);
  float z0 = pos("Bus").z;
  vc->brake = 1;
  double t = 0;
  while (vc->speed > 0.05f && t < 10) {
    frames(1);
    t += 1.0 / 60;
  }
  EXPECT_LT(pos("Bus").z - z0, 15);
  EXPECT_LT(t, 4);
}

TEST_F(DrivingFeelTest, GrassAndDirtHoldTheBusBack) {
  start(false);
  double grass = timeTo(30, 30);
  run(40);
  float top = vc->speed * 3.6f;
  EXPECT_GT(grass, 5.0);   // slower than on the road
  EXPECT_LT(grass, 20.0);  // but it still drives
  EXPECT_LT(top, 45);
  EXPECT_GT(top, 25);
}
