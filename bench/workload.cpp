/*
 * Runs the level's moving parts from engine callbacks: turning objects, timed mesh toggles,
 * shuttling boxes and a throttled vehicle. Blinkers draw their waits from one shared generator, so
 * the seed and the order in which they draw decide the timing. Trigger relays only pass counts on
 * to the Levelcounter they refer to.
 */
#include "workload.h"

#include <algorithm>
#include <cmath>

#include "platform/world.h"

namespace kbbench {

namespace {
std::mt19937 g_random(12345);
constexpr float kRadToDeg = 57.295779513f;
}  // namespace

void seedRandom(uint32_t seed) {
  g_random.seed(seed);
}

double uniform(double lo, double hi) {
  // 32 random bits to [0, 1): the same draws with every standard library.
  return lo + (hi - lo) * (static_cast<double>(g_random()) / 4294967296.0);
}

void Spinner::Update() {
  gameObject().transform().rotate({0, 0.5f * kb::Time::deltaTime() * kRadToDeg, 0});
  ++updates;
}

void Blinker::reflect(kb::Reflect& r) {
  r.field("mesh", mesh);
}

void Blinker::Start() {
  start(blink());
}

kb::Sequence Blinker::blink() {
  for (;;) {
    waiting = true;
    // The wait is drawn anew each round; a draw of 2147483648 is half the range and gives 1.75 s.
    co_await kb::wait(uniform(0.5, 3.0));
    waiting = false;
    mesh->setEnabled(!mesh->enabled());
    ++fires;
  }
}

void Triggerrelay::reflect(kb::Reflect& r) {
  r.field("level", level);
}
void Triggerrelay::OnTriggerEnter(kb::GameObject&) {
  ++level->entered;
}
void Triggerrelay::OnTriggerExit(kb::GameObject&) {
  ++level->exited;
}

void Shuttle::reflect(kb::Reflect& r) {
  r.field("phase", phase);
  r.field("halfLength", halfLength);
  r.field("period", period);
}

void Shuttle::Start() {
  base_ = gameObject().transform().localPosition();
}

void Shuttle::Update() {
  t += kb::Time::deltaTime();
  // With period 2 and phase 0, t = 0.5 gives u = 0.25, tri = 0.5 and x = base; t = 1 gives the far
  // end, base + halfLength.
  double u = t / period + phase;
  u -= std::floor(u);
  double tri = 1.0 - std::fabs(2.0 * u - 1.0);
  gameObject().transform().setLocalPosition(
      {base_.x + static_cast<float>((2.0 * tri - 1.0) * halfLength), base_.y, base_.z});
}

void Buscruise::reflect(kb::Reflect& r) {
  r.field("vehicle", vehicle);
  r.field("targetSpeed", targetSpeed);
}

void Buscruise::Update() {
  float v = std::fabs(vehicle->speed);
  // Full force from 3 m/s below the target, none above it: the vehicle then coasts, as the brake
  // is not touched.
  float force = std::clamp((targetSpeed - v) * 1000.0f, 0.0f, 3000.0f);
  vehicle->throttle = force / vehicle->engineForce;
  vehicle->steer = 1;
  odometer += v * kb::Time::deltaTime();
}

KB_REGISTER(Spinner);
KB_REGISTER(Blinker);
KB_REGISTER(Levelcounter);
KB_REGISTER(Triggerrelay);
KB_REGISTER(Shuttle);
KB_REGISTER(Buscruise);

}  // namespace kbbench
