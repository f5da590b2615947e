#include "physics.h"

// The physics part of the workload joins as soon as the engine has its back end.
#if __has_include("engine/physics.h")
#include "engine/physics.h"
#define KB_BENCH_PHYSICS 1
#endif

namespace kbbench {

std::unique_ptr<kb::PhysicsBackend> makePhysics() {
#ifdef KB_BENCH_PHYSICS
  return std::make_unique<kb::BulletPhysics>();
#else
  return nullptr;
#endif
}

}  // namespace kbbench
