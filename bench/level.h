#pragma once
// The benchmark level in our scene format: the synthetic 4,470-node level of the peer
// workload, rebuilt from its layout rules so that the file is the same on every run.
#include <string>

namespace kbbench {

struct LevelOptions {
  bool spinners = true;  // the 500 per-frame behaviours
  bool blinkers = true;  // the 1000 timed sequences
  bool physics = false;  // trigger areas, shuttles, ground and vehicle
};

// The scene file's text.
std::string levelJson(const LevelOptions& options);

}  // namespace kbbench
