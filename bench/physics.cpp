#include "physics.h"

namespace kbbench {

// The engine has no physics back end yet: the contacts part of the workload waits for it.
std::unique_ptr<kb::PhysicsBackend> makePhysics() {
  return nullptr;
}

}  // namespace kbbench
