#pragma once
#include <memory>

#include "engine/backends.h"

namespace kbbench {

// The engine's physics back end for the bench world, or nullptr while the engine has none.
// With one, the level gets its trigger areas, shuttles, ground and vehicle.
std::unique_ptr<kb::PhysicsBackend> makePhysics();

}  // namespace kbbench
