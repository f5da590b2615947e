#pragma once
// The Bullet physics world of the loaded scene: static colliders, trigger volumes, rigid
// bodies and the bus's raycast vehicle. Contacts are diffed after every fixed step and kept, in
// the order found, until the frame takes them and delivers them through World::deliver, the
// same dispatch the scenario runner uses.
//
// Who reports with whom (an object without a RigidBody is static until something moves it;
// from then on it counts as kinematic, like a path-followed walker or car):
//   trigger volume with anything that is not static: enter and leave;
//   two solid colliders of which one is dynamic: a collision begins;
//   a vehicle's hull collides but never reports volumes: the bus's own trigger volume does;
//   colliders of one object, or of an object and its ancestor, never report each other.
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/backends.h"
#include "platform/math.h"

namespace kb {

class VehicleController;

// One fixed physics step, seconds of game time.
inline constexpr double kPhysicsStep = 1.0 / 60.0;

// The bus as Bullet drives it, derived from the controller's tuning fields. Distances are in
// the bus's own frame: origin on the ground under the middle of the bus, z forward.
struct VehicleSetup {
  float mass;                 // kg
  Vec3 hullHalf;              // half extents of the hull box
  float hullBottom;           // height of the hull's underside above the origin
  float comHeight;            // centre of mass above the origin
  float wheelRadius;          // m
  float wheelTrack;           // half the distance between left and right wheels
  float frontAxle;            // z of the front (steered) axle
  float rearAxle;             // z of the rear (driven) axle
  float connectionHeight;     // where the suspension meets the hull
  float suspensionRest;       // m
  float suspensionStiffness;  // per unit of mass, 1/s^2
  float dampingCompression, dampingRelaxation;
  float maxTravelCm;
  float frictionSlip;  // tyre grip
  float rollInfluence;
  float maxSuspensionForce;  // N per wheel
};
VehicleSetup vehicleSetup(const VehicleController& vc);

// The steering angle the bus may use at this speed, degrees: full lock when slow, then
// what keeps the sideways pull near 5 m/s^2, so steering is gentle at speed.
float steerLimit(const VehicleController& vc, float speed);
// The top speed in reverse, m/s.
float reverseSpeed(const VehicleController& vc);

class BulletPhysics : public PhysicsBackend {
 public:
  BulletPhysics();
  ~BulletPhysics() override;
  void sceneLoaded(World& world) override;
  void sceneUnloading(World& world) override;
  void objectDestroyed(World& world, GameObject& object) override;
  void step(World& world, double gameDt) override;
  void takeContacts(std::vector<Contact>& batch) override;
  std::optional<float> rayCast(const Vec3& from, const Vec3& to, const GameObject* ignore) override;

  int64_t steps() const;         // fixed steps since the scene loaded
  int collisionObjects() const;  // in the Bullet world now
  int touchingPairs() const;     // volume overlaps and solid contacts after the last step

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kb
