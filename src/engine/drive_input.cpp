#include "engine/drive_input.h"

#include <algorithm>
#include <cmath>

#include "engine/pedal.h"
#include "engine/world.h"

namespace kb {

namespace {

float deadZone(float v, float zone) {
  float a = std::fabs(v);
  if (a <= zone) return 0;
  return std::copysign(std::min(1.0f, (a - zone) / (1 - zone)), v);
}

void visit(GameObject& o, const DriveInput& in, float* speed, bool* seen) {
  if (o.destroyed() || !o.activeSelf()) return;
  for (auto& c : o.components())
    if (auto* v = dynamic_cast<VehicleController*>(c.get()); v && v->enabled()) {
      v->throttle = in.throttle;
      v->steer = in.steer;
      v->brake = in.brake;
      if (v->steeringWheel()) v->wheelSteer = in.steer;
      if (!*seen) *speed = v->speed;
      *seen = true;
    }
  for (GameObject* ch : o.children()) visit(*ch, in, speed, seen);
}

}  // namespace

DriveInput combine(const DriveControls& c) {
  DriveInput in;
  float throttle = (c.up ? 1.0f : 0.0f) - (c.down ? 1.0f : 0.0f) +
                   std::clamp(c.forwardTrigger, 0.0f, 1.0f) -
                   std::clamp(c.reverseTrigger, 0.0f, 1.0f);
  float steer =
      ((c.right ? 1.0f : 0.0f) - (c.left ? 1.0f : 0.0f) + deadZone(c.stickX, c.stickDeadZone)) *
      c.sensitivity;
  in.throttle = std::clamp(throttle, -1.0f, 1.0f);
  in.steer = std::clamp(steer, -1.0f, 1.0f);
  in.brake = c.brake ? 1.0f : 0.0f;
  return in;
}

void DriveMapper::apply(World& world, const DriveInput& input) {
  bool idle = input.idle();
  if (idle && wasIdle_) return;  // the on-screen controls own the inputs
  wasIdle_ = idle;
  bool seen = false;
  for (GameObject* r : world.roots()) visit(*r, input, &speed_, &seen);
  if (!seen) speed_ = 0;
}

float SteerRamp::step(float target, float dt, float speed) {
  target = std::clamp(target, -1.0f, 1.0f);
  dt = std::max(0.0f, dt);
  bool outwards = target * steer >= 0 && std::fabs(target) > std::fabs(steer);
  if (outwards) {
    float rate = 1 / (kFullLockSeconds * (1 + std::fabs(speed) / kEaseSpeed));
    steer += std::copysign(std::min(rate * dt, std::fabs(target - steer)), target - steer);
  } else {
    // Towards the centre (or less lock, or the other way): back at the quick rate, and on
    // through the centre at the turning-in rate.
    float back = dt / kCentreSeconds;
    float toward = target * steer < 0 ? 0 : target;
    float moved = std::min(back, std::fabs(toward - steer));
    steer += std::copysign(moved, toward - steer);
    if (target * steer <= 0 && target != 0 && moved < back) {
      float left = (back - moved) * kCentreSeconds;  // seconds of this frame still to use
      return step(target, left, speed);
    }
  }
  return steer;
}

void DriveMapper::drive(World& world, const DriveInput& held, float dt) {
  DriveInput in = held;
  // The on-screen pedals go in beside the keys: a finger on the pedal is a held key.
  HeldPedals pedals = heldPedals(world);
  in.throttle = std::max(in.throttle, pedals.throttle);
  in.brake = std::max(in.brake, pedals.brake);
  in.steer = ramp_.step(held.steer, dt, speed_);
  if (std::fabs(in.steer) < 1e-4f) in.steer = ramp_.steer = 0;
  apply(world, in);
}

}  // namespace kb
