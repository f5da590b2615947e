/*
 * Turns held keys, pad, on-screen pedals and device tilt into the inputs of the scene's vehicle
 * controllers. combine folds the raw controls into one DriveInput; DriveMapper::drive adds the
 * pedals, ramps the steering and passes the result to apply, which walks the object tree and
 * writes it. The same walk reads back a speed that sets the ramp's rate on the next drive.
 * TiltSteering::update is a separate path with its own smoothing, and writes steer alone.
 */
#include "engine/drive_input.h"

#include <algorithm>
#include <cmath>

#include "engine/input_model.h"
#include "engine/pedal.h"
#include "engine/settings.h"
#include "engine/world.h"

namespace kb {

namespace {

// What lies beyond the zone is stretched over 0 to 1, so the output starts from 0 at the edge
// without a jump: 0.575 with zone 0.15 gives 0.425 / 0.85 = 0.5.
float deadZone(float v, float zone) {
  float a = std::fabs(v);
  if (a <= zone) return 0;
  return std::copysign(std::min(1.0f, (a - zone) / (1 - zone)), v);
}

void visit(GameObject& o, const DriveInput& in, float* speed, bool* seen) {
  // A destroyed or inactive object ends the walk for its whole subtree.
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

template <class F>
void eachController(GameObject& o, F&& f) {
  if (o.destroyed() || !o.activeSelf()) return;
  for (auto& c : o.components())
    if (auto* v = dynamic_cast<VehicleController*>(c.get()); v && v->enabled()) f(*v);
  for (GameObject* ch : o.children()) eachController(*ch, f);
}

constexpr float kDegrees = 57.29578f;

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
  // The first idle input after a busy one still goes through, which writes the zeros that let go
  // of the controllers.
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
    // Steer is exactly 0 here, with time left over. From 0.1 towards -1 with dt 0.05 at rest,
    // centring uses 0.02 s and the other 0.03 s turns in to -0.05. The nested call takes the
    // outward branch, so it goes one level deep.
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
  // idle() tests for exact zero, so a tiny remainder would keep apply writing.
  if (std::fabs(in.steer) < 1e-4f) in.steer = ramp_.steer = 0;
  apply(world, in);
}

// At screenAngle 90 the picture's up is the device's x axis: gravity (8.5, 4.9) gives up 8.5 and
// right -4.9, a roll of about 30 degrees.
float TiltSteer::roll(const Vec3& g, int screenAngle) {
  float a = static_cast<float>(screenAngle) / kDegrees;
  // The picture's up and right in the device's axes.
  float upX = std::sin(a), upY = std::cos(a);
  float rightX = upY, rightY = -upX;
  float up = g.x * upX + g.y * upY, right = g.x * rightX + g.y * rightY;
  if (!std::isfinite(up) || !std::isfinite(right) || std::hypot(up, right) < kFlat) return 0;
  // Gravity swings towards the picture's left as its top leans right.
  return std::atan2(-right, up) * kDegrees;
}

float TiltSteer::target(float rollDegrees, float zone, float sensitivity) {
  float v = deadZone(rollDegrees / kFullLockDegrees, std::clamp(zone, 0.0f, 0.95f));
  return std::clamp(v * sensitivity, -1.0f, 1.0f);
}

float TiltSteer::step(float target, float dt) {
  target = std::isfinite(target) ? std::clamp(target, -1.0f, 1.0f) : 0;
  // For a steady target the easing does not depend on how time is cut into frames; 0.016 s covers
  // 1 - exp(-0.2), about 18 % of the gap.
  float k = 1 - std::exp(-std::max(0.0f, dt) / kSmoothSeconds);
  steer += (target - steer) * k;
  if (std::fabs(steer - target) < 1e-5f) steer = target;
  return steer;
}

// Once the list is cleared, further calls touch no controller, so other writers keep their steer.
void TiltSteering::release(World& world) {
  for (ObjectId id : steered_)
    if (GameObject* o = world.resolve(id))
      if (auto* v = o->get<VehicleController>()) v->steer = 0;
  steered_.clear();
  ramp_.steer = 0;
}

void TiltSteering::update(World& world) {
  double now = world.realClock();
  float dt = lastClock_ < 0 ? 0 : static_cast<float>(now - lastClock_);
  // Stored before the early returns, so the first step after tilt comes back spans one frame, not
  // the whole pause.
  lastClock_ = now;
  const auto& sensor = world.input().accelerometer();
  StoreBackend* store = world.store();
  if (!sensor) return release(world);
  if (!settings::unchanged(store, seen_)) {
    chosen_ = settings::get(store, "settings.steering") == "tilt";
    deadZone_ = static_cast<float>(settings::number(store, "settings.deadzone")) / 100;
    sensitivity_ = static_cast<float>(settings::number(store, "settings.sensitivity")) / 100;
  }
  if (!chosen_) return release(world);
  float steer = ramp_.step(TiltSteer::target(TiltSteer::roll(sensor->gravity, sensor->screenAngle),
                                             deadZone_, sensitivity_),
                           dt);
  std::vector<ObjectId> steeredNow;
  for (GameObject* r : world.roots())
    eachController(*r, [&](VehicleController& v) {
      if (v.steeringWheel()) return;
      v.steer = steer;
      steeredNow.push_back(v.gameObject().id());
    });
  // Controllers steered last time but not now are centred here; ids are kept rather than pointers
  // because an object may be gone by then.
  for (ObjectId id : steered_)
    if (std::find(steeredNow.begin(), steeredNow.end(), id) == steeredNow.end())
      if (GameObject* o = world.resolve(id))
        if (auto* v = o->get<VehicleController>()) v->steer = 0;
  steered_ = std::move(steeredNow);
}

}  // namespace kb
