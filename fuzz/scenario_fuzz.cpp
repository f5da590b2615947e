// Feeds arbitrary bytes to the scenario runner as the text of a scenario file: it parses,
// checks and runs it with a small frame budget, so that no step (say {"frames": 999999}) can
// hang it. The contract: every outcome is a result, passed or
// with one "FAIL FILE: step N: KEY: expected ..., found ..." line per failure ("FAIL FILE [RUN]:
// ..." for a file run once per text of "each"); a crash, an
// escaping exception, undefined behaviour, a leak or a hang is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/runtime.h"
#include "app/scenario.h"
#include "engine/world.h"

namespace {

// Beside the test suite's scenarios, so that their "../../fixtures/..." paths resolve.
const std::string kFile = KERBSIDE_SOURCE_DIR "/tests/scenarios/fuzz/fuzz-input.json";

[[noreturn]] void broken(const std::string& why, const std::string& line) {
  std::fprintf(stderr, "contract broken: %s\nline: %s\n", why.c_str(), line.c_str());
  std::abort();
}

void checkLine(const std::string& l) {
  for (char c : l)
    if (static_cast<unsigned char>(c) < 0x20) broken("a control character in the line", l);
  // A file with "each" names the run too: "FAIL FILE [RUN]: step ".
  const std::string file = "FAIL " + kFile;
  if (l.compare(0, file.size(), file) != 0) broken("no \"FAIL FILE\" prefix", l);
  size_t at = file.size();
  if (l.compare(at, 2, " [") == 0) {
    size_t close = l.find("]: step ", at);
    if (close == std::string::npos) broken("no \"]: step \" after the run's name", l);
    at = close + 1;
  }
  if (l.compare(at, 7, ": step ") != 0) broken("no \": step \" after the file", l);
  size_t expected = l.find(": expected ", at);
  if (expected == std::string::npos) broken("no \": expected \"", l);
  if (l.find(", found ", expected) == std::string::npos) broken("no \", found \"", l);
}

kb::World& world() {
  static kb::World* w = [] {
    auto* w = new kb::World;
    w->contentDir = KERBSIDE_SOURCE_DIR "/content";
    w->echoLog = false;
    return w;
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  kb::ScenarioLimits limits;
  // The runner's own step limit is checked as it is; past a few seconds of game in all, frames
  // are skipped so that an input runs in milliseconds yet reaches its later steps.
  limits.maxTotalFrames = 300;
  limits.skipPastTotal = true;
  limits.maxLoads = 2;
  kb::ScenarioResult r = kb::runScenarioText(world(), text, kFile, limits);
  if (r.passed != r.failures.empty()) broken("passed disagrees with the failures", "");
  for (const std::string& l : r.failures) checkLine(l);
  return 0;
}
