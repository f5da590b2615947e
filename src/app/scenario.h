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

ScenarioResult runScenario(World& world, const std::string& file);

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
