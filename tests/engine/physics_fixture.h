#pragma once
// A headless world with the real Bullet back end, over a scene written inline.
#include <memory>
#include <string>

#include "engine/physics.h"
#include "engine/world_fixture.h"
#include "platform/object.h"
#include "platform/vehicle.h"

struct PhysicsTest : WorldTest {
  kb::BulletPhysics* physics = nullptr;
  void SetUp() override {
    WorldTest::SetUp();
    auto p = std::make_unique<kb::BulletPhysics>();
    physics = p.get();
    world.setPhysics(std::move(p));
  }
  void TearDown() override {
    WorldTest::TearDown();
    world.setPhysics(nullptr);
  }
  // Runs frames of 1/60 s for `seconds` of game time.
  void run(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5)); }
  kb::Vec3 pos(const std::string& path) { return obj(path)->transform().position(); }
};

// Flat ground 2 km wide with its top at y = 0, paved (it draws a road, so the wheels roll on
// road surface).
inline const char* kGround =
    R"({"name": "Ground", "position": [0, -0.5, 0],
        "components": [{"type": "BoxCollider", "size": [2000, 1, 2000]},
                       {"type": "Mesh", "shape": "road", "size": [2000, 1, 2000]}]})";

// The bus at the origin facing +z: a 12 m hull, a rigid body and its own trigger volume.
inline std::string busObject(const std::string& extra = "") {
  return R"({"name": "Bus", "tag": "bus", "components": [
      {"type": "RigidBody"}, {"type": "VehicleController"},
      {"type": "BoxCollider", "trigger": true, "center": [0, 1.8, 0], "size": [2.5, 2.4, 12]})" +
         extra + "]}";
}
