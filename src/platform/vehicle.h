#pragma once
// The bus's vehicle controller: the game switches its steering-wheel mode and enables it;
// the physics back end turns its inputs into driving.
#include "platform/object.h"

namespace kb {

class VehicleController : public Toggle {
 public:
  const char* kind() const override { return "VehicleController"; }
  void reflect(Reflect& r) override;

  // On: the on-screen wheel steers. Off: the steer buttons, keys and stick do.
  void SteeringWheelOn() { steeringWheel_ = true; }
  void SteeringWheelOff() { steeringWheel_ = false; }
  bool steeringWheel() const { return steeringWheel_; }
  void Enable() { enabled_ = true; }

  // Inputs, -1..1 (brake 0..1), set by the front end, on-screen controls or the autopilot.
  float throttle = 0;
  float steer = 0;       // from buttons, keys, stick
  float wheelSteer = 0;  // from the on-screen wheel, used only while the mode is on
  float brake = 0;
  // Read back for the speedometer and the engine sound, m/s (negative in reverse).
  float speed = 0;

  // Tuning (scene data).
  float mass = 11000;         // kg
  float maxSpeed = 16.7f;     // m/s, about 60 km/h
  float engineForce = 26000;  // N at the driven wheels
  float brakeForce = 60000;
  float maxSteer = 35;  // degrees at standstill
  float wheelBase = 6;  // m
  Vec3 halfExtents{1.25f, 1.5f, 6};

 private:
  bool steeringWheel_ = false;
};

}  // namespace kb
