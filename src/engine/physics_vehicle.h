#pragma once
// The bus's raycast vehicle: four wheels on a Bullet rigid body, driven from the
// controller's inputs before every fixed step. Internal to the Bullet back end.
#include <btBulletDynamicsCommon.h>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <functional>
#include <memory>

#include "engine/physics.h"

namespace kb {

class VehicleController;

class PhysicsVehicle {
 public:
  // `ignore` tells the wheel rays which objects are part of the bus itself; `road` which
  // ground is road surface (anything else is grass or dirt, which holds the wheels back).
  PhysicsVehicle(btDynamicsWorld& world, btRigidBody& chassis, const VehicleSetup& setup,
                 std::function<bool(const btCollisionObject*)> ignore,
                 std::function<bool(const btCollisionObject*)> road);
  ~PhysicsVehicle();

  // Wheels take part in the world only while the chassis is dynamic.
  void attach();
  void detach();
  bool attached() const { return attached_; }

  // Engine, brakes and steering for the coming step, from the controller's inputs.
  void drive(const VehicleController& vc, float dt);
  // Forward speed of the chassis, m/s, negative in reverse.
  float forwardSpeed() const;
  float steeringDegrees() const { return steerDeg_; }
  // How many of the wheels touching the ground stand on road surface, as a share of those.
  float onRoad() const;
  void resetSuspension();

 private:
  class Rays;
  class Vehicle;
  btDynamicsWorld& world_;
  btRigidBody& chassis_;
  VehicleSetup setup_;
  btRaycastVehicle::btVehicleTuning tuning_;
  std::unique_ptr<Rays> rays_;
  std::function<bool(const btCollisionObject*)> road_;
  std::unique_ptr<btRaycastVehicle> vehicle_;
  float steerDeg_ = 0;
  bool attached_ = false;
};

}  // namespace kb
