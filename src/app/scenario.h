#pragma once
// Runs scenario files: initial state, steps, expectations; see docs/scenarios.md.
#include <string>
#include <vector>

namespace kb {

class World;

struct ScenarioResult {
  bool passed = true;
  std::vector<std::string> failures;  // one line each
};

// What one scenario may run. A step of more frames fails with a message instead of running for
// hours; the total is for callers that must bound a whole run (the fuzz target).
struct ScenarioLimits {
  long maxStepFrames = 1'000'000;  // about 4.6 hours of game at 60 frames a second
  long maxTotalFrames = 1'000'000'000;
  // Past maxTotalFrames: false fails the scenario; true skips the frames and goes on with the
  // steps, for a caller that bounds the time of a run but still wants every step checked.
  bool skipPastTotal = false;
  long maxLoads = 1'000'000'000;  // scenes a scenario may load
};

ScenarioResult runScenario(World& world, const std::string& file,
                           const ScenarioLimits& limits = {});
// As runScenario, with text as the content of file: paths resolve next to file.
ScenarioResult runScenarioText(World& world, const std::string& text, const std::string& file,
                               const ScenarioLimits& limits = {});

// Runs every file, prints failures and "N passed, N failed"; returns the process exit code.
int runScenarios(World& world, const std::vector<std::string>& files);

// Finds what a scenario REF names: an object path, PATH#Kind, Class.field, Class.field[i],
// Class, or #tag. Empty object on failure, with the reason in `error`.
struct RefTarget {
  class GameObject* object = nullptr;
  class Component* component = nullptr;
  std::string error;
};
RefTarget findRef(World& world, const std::string& ref);

}  // namespace kb
