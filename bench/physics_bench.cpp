// One 1/60 s frame of a busy street through the Bullet back end: the bus driving, 40 traffic
// cars on looping spline paths (kinematic bodies with a solid box and a volume each) and 100
// trigger volumes, some across the cars' lanes. Prints the frame and the physics step alone.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/store.h"
#include "engine/world.h"
#include "platform/behaviour.h"
#include "platform/vehicle.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts what the volumes are told, to check that the workload makes contacts.
struct Counter : kb::Behaviour {
  KB_KIND(Counter)
  static inline long enters = 0, leaves = 0;
  // The counts are static, so every volume carrying a Counter adds to one total, and they run on
  // from the warm-up into the measured part.
  void OnTriggerEnter(kb::GameObject&) override { ++enters; }
  void OnTriggerExit(kb::GameObject&) override { ++leaves; }
};
KB_REGISTER(Counter);

// Times the physics step inside the frame.
class TimedPhysics : public kb::PhysicsBackend {
 public:
  kb::BulletPhysics inner;
  std::vector<double> us;
  bool recording = false;
  void sceneLoaded(kb::World& w) override { inner.sceneLoaded(w); }
  void sceneUnloading(kb::World& w) override { inner.sceneUnloading(w); }
  void objectDestroyed(kb::World& w, kb::GameObject& o) override { inner.objectDestroyed(w, o); }
  void step(kb::World& w, double dt) override {
    // The warm-up steps run as well but leave no sample. The end time is read before push_back
    // stores it, so growth of the vector counts towards the frame and not towards the step.
    auto t0 = Clock::now();
    inner.step(w, dt);
    if (recording)
      us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  void takeContacts(std::vector<kb::Contact>& batch) override { inner.takeContacts(batch); }
};

std::string vec(double x, double y, double z) {
  std::ostringstream s;
  s << "[" << x << ", " << y << ", " << z << "]";
  return s.str();
}

std::string scene() {
  std::ostringstream s;
  // The object list stays open here. Everything appended later starts with a comma, which is valid
  // because the ground and the bus already stand in the list, and the last append closes it.
  s << R"({"name": "street", "objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [1000, 1, 1000]}]},
    {"name": "Bus", "tag": "bus", "position": [0, 0, -150], "components": [
      {"type": "RigidBody"}, {"type": "VehicleController"},
      {"type": "BoxCollider", "trigger": true, "center": [0, 1.6, 0], "size": [2.5, 3, 12]}]})";
  // Cars: an 8 x 5 grid of rectangular loops, 40 m by 24 m, each car on its own.
  const double corners[4][2] = {{-20, -12}, {20, -12}, {20, 12}, {-20, 12}};
  for (int i = 0; i < 40; ++i) {
    // Columns lie 50 m apart and rows 40 m apart, so the 40 m by 24 m loops never touch. Car 9 is
    // in column 1, row 1: its loop is centred on (-125, -40) and the car starts on corner P0 at
    // (-145, -52).
    double cx = (i % 8) * 50 - 175, cz = (i / 8) * 40 - 80;
    s << R"(, {"name": "Lane)" << i << R"(", "children": [)";
    for (int k = 0; k < 4; ++k)
      s << (k ? ", " : "") << R"({"name": "P)" << k << R"(", "position": )"
        << vec(cx + corners[k][0], 0, cz + corners[k][1]) << "}";
    // The car starts on its path's first point. Speeds cycle through 6 to 10, so the cars do not
    // all move in step.
    s << R"(]}, {"name": "Car)" << i << R"(", "tag": "car", "position": )"
      << vec(cx - 20, 0, cz - 12) << R"(, "components": [
        {"type": "PathFollower", "paths": ["Lane)"
      << i << R"("], "speed": )" << 6 + i % 5 << R"(, "loop": true, "startOnEnable": true},
        {"type": "RigidBody", "kinematic": true},
        {"type": "BoxCollider", "center": [0, 0.75, 0], "size": [1.8, 1.5, 4.2]},
        {"type": "BoxCollider", "trigger": true, "center": [0, 0.75, 0], "size": [2.2, 1.5, 4.6]}]})";
  }
  // Volumes: 60 across the cars' lanes, 40 along the bus's circle.
  for (int i = 0; i < 60; ++i) {
    // Each zone lies on the z - 12 side of a loop, 10 m to the left or right of its middle. Zones
    // 0 and 40 share a loop, but 0 / 8 is even and 40 / 8 is odd, so they land at x = -185 and x =
    // -165 and do not coincide.
    double cx = (i % 8) * 50 - 175 + ((i / 8) % 2 ? 10 : -10), cz = (i % 5) * 40 - 80 - 12;
    s << R"(, {"name": "Zone)" << i << R"(", "position": )" << vec(cx, 1, cz)
      << R"(, "components": [{"type": "BoxCollider", "trigger": true, "size": [3, 2, 5]}, {"type": "Counter"}]})";
  }
  for (int i = 0; i < 40; ++i) {
    // The marks stand 9 degrees apart on a circle of radius 40 m centred on (40, -150). Mark 0 is
    // at (0, -150), where the bus starts.
    double a = i * 2 * 3.14159265 / 40;
    s << R"(, {"name": "Mark)" << i << R"(", "position": )"
      << vec(40 - 40 * std::cos(a), 1, -150 + 40 * std::sin(a))
      << R"(, "components": [{"type": "BoxCollider", "trigger": true, "size": [4, 2, 4]}, {"type": "Counter"}]})";
  }
  s << "]}";
  return s.str();
}

// Takes a copy, so sorting leaves the caller's samples in order. The rank is rounded down: with
// 3600 samples, p = 0.99 picks index 3563 and p = 1 the largest. The vector must not be empty.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  kb::World world;
  world.echoLog = false;
  world.setStore(kb::SqliteStore::inMemory());
  auto timed = std::make_unique<TimedPhysics>();
  // The world takes ownership below; this pointer stays for switching the recording and reading
  // the samples.
  TimedPhysics* physics = timed.get();
  world.setPhysics(std::move(timed));
  std::string file =
      (std::filesystem::temp_directory_path() / "kerbside-physics-bench.json").string();
  // The temporary stream is closed at the end of this statement, so the whole text is in the file
  // before the load reads it.
  std::ofstream(file) << scene();
  world.loadSceneNow(file);
  std::filesystem::remove(file);

  auto* bus = world.findPath("Bus")->get<kb::VehicleController>();
  bus->throttle = 0.6f;
  bus->steer = 0.5f;  // round and round through the marks
  const double dt = 1.0 / 60;
  // Three seconds of game time pass before recording starts, so loading and the bus's first
  // acceleration stay out of the figures.
  for (int i = 0; i < 180; ++i) world.frame(dt);

  // Text that is not a number gives 0 from atoi and is raised to 1, so the divisions and
  // percentiles below have a frame to work with.
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3600;
  std::vector<double> frameUs;
  frameUs.reserve(frames);
  physics->recording = true;
  // Contacts made during the warm-up are subtracted through these starting values.
  long enters0 = Counter::enters, leaves0 = Counter::leaves;
  auto start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    auto t0 = Clock::now();
    world.frame(dt);
    frameUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  physics->recording = false;

  // Game time, not wall time: the contact rates do not depend on how fast the machine is.
  double seconds = frames * dt;
  std::printf("physics bench: the bus, 40 path-following traffic cars, 100 trigger volumes\n");
  std::printf("  %d frames of 1/60 s, %d collision objects in the Bullet world\n", frames,
              physics->inner.collisionObjects());
  std::printf("  frame:        mean %7.1f us   p50 %7.1f us   p99 %7.1f us   max %7.1f us\n",
              total / frames, percentile(frameUs, 0.5), percentile(frameUs, 0.99),
              percentile(frameUs, 1.0));
  double phys = 0;
  for (double u : physics->us) phys += u;
  std::printf("  physics step: mean %7.1f us   p50 %7.1f us   p99 %7.1f us\n",
              phys / static_cast<double>(physics->us.size()), percentile(physics->us, 0.5),
              percentile(physics->us, 0.99));
  std::printf("  volumes told: %.0f enters and %.0f leaves a second; the bus at %.1f m/s\n",
              static_cast<double>(Counter::enters - enters0) / seconds,
              static_cast<double>(Counter::leaves - leaves0) / seconds, bus->speed);
  // The exit code fails a run whose measured part had no enter or whose bus ended at 1 m/s or
  // less, since its timings would not show the intended load.
  return Counter::enters > enters0 && bus->speed > 1 ? 0 : 1;
}
