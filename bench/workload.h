#pragma once
// The behaviours of the benchmark level. They live in the bench binary only: they are the
// peer workload's scripts, not classes of the game.
#include <cstdint>
#include <random>

#include "platform/behaviour.h"
#include "platform/vehicle.h"

namespace kbbench {

// The one random source of the level, seeded before every load (as the peer seeds its
// global generator before instancing the level).
void seedRandom(uint32_t seed);
double uniform(double lo, double hi);

// Turns about its own y axis at 0.5 rad per game second and counts its updates.
class Spinner : public kb::Behaviour {
 public:
  KB_KIND(Spinner)
  Spinner() { wantsUpdate(); }
  void Update() override;
  int64_t updates = 0;
};

// Forever: wait 0.5..3 s, then show or hide its mesh. One wait is always in flight.
class Blinker : public kb::Behaviour {
 public:
  KB_KIND(Blinker)
  void reflect(kb::Reflect& r) override;
  void Start() override;
  kb::Ref<kb::Mesh> mesh;
  int64_t fires = 0;
  bool waiting = false;

 private:
  kb::Sequence blink();
};

// The level root: counts the trigger enters and leaves its areas report.
class Levelcounter : public kb::Behaviour {
 public:
  KB_KIND(Levelcounter)
  int64_t entered = 0;
  int64_t exited = 0;
};

// On each trigger area: hands its enters and leaves to the level counter.
class Triggerrelay : public kb::Behaviour {
 public:
  KB_KIND(Triggerrelay)
  void reflect(kb::Reflect& r) override;
  void OnTriggerEnter(kb::GameObject& other) override;
  void OnTriggerExit(kb::GameObject& other) override;
  kb::Ref<Levelcounter> level;
};

// A kinematic box moving to and fro along x through its lane of areas:
// x(t) = base + (2 tri(t / period + phase) - 1) halfLength, tri(u) = 1 - |2 frac(u) - 1|.
class Shuttle : public kb::Behaviour {
 public:
  KB_KIND(Shuttle)
  Shuttle() { wantsUpdate(); }
  void reflect(kb::Reflect& r) override;
  void Start() override;
  void Update() override;
  float phase = 0;
  float halfLength = 11;  // m
  float period = 2;       // s for a return trip
  double t = 0;           // own game time, s

 private:
  kb::Vec3 base_;
};

// Cruise control of the vehicle: full steering, drive force from the speed error
// (target 12 m/s, at most 3000 N), so it drives steady circles.
class Buscruise : public kb::Behaviour {
 public:
  KB_KIND(Buscruise)
  Buscruise() { wantsUpdate(); }
  void reflect(kb::Reflect& r) override;
  void Update() override;
  kb::Ref<kb::VehicleController> vehicle;
  float targetSpeed = 12;  // m/s
  double odometer = 0;     // m
};

}  // namespace kbbench
