// Feeds arbitrary bytes to the scene loader as the text of a scene file. The contract: a scene
// it accepts builds (and starts, and runs a frame); one it rejects throws a SceneError with the
// one clear message and leaves the world empty. Anything else - another exception, a crash,
// undefined behaviour, a leak, a hang - is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/scene_loader.h"
#include "engine/store.h"
#include "engine/world.h"

namespace {

// As if the input sat beside the game's scenes: their relative prefab paths resolve as they do.
const std::string kFile = KERBSIDE_SOURCE_DIR "/content/scenes/fuzz-input.json";

[[noreturn]] void broken(const std::string& why, const std::string& message) {
  std::fprintf(stderr, "contract broken: %s\nmessage: %s\n", why.c_str(), message.c_str());
  std::abort();
}

// "scene error: FILE[: object "O"][: field "F"]: expected E, found F[ (the prefab ...)]"
void checkMessage(const std::string& m) {
  const std::string head = "scene error: ";
  if (m.compare(0, head.size(), head) != 0) broken("no \"scene error: \" prefix", m);
  if (m.size() == head.size() || m[head.size()] == ':') broken("no file named", m);
  size_t expected = m.find(": expected ");
  if (expected == std::string::npos) broken("no \": expected \"", m);
  size_t found = m.find(", found ", expected);
  if (found == std::string::npos) broken("no \", found \" after the expectation", m);
  for (char c : m)
    if (static_cast<unsigned char>(c) < 0x20) broken("a control character in the message", m);
}

kb::World& world() {
  static kb::World* w = [] {
    auto* w = new kb::World;
    w->contentDir = KERBSIDE_SOURCE_DIR "/content";
    w->echoLog = false;
    w->setStore(kb::SqliteStore::inMemory());
    return w;
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kb::World& w = world();
  std::string text(reinterpret_cast<const char*>(data), size);
  bool built = false;
  {
    kb::SceneBuilder builder(w);
    try {
      builder.buildText(text, kFile);
      built = true;
    } catch (const kb::SceneError& e) {
      checkMessage(e.what());
      if (!w.roots().empty()) broken("a rejected scene left objects behind", e.what());
    }
  }
  if (built) {
    w.runStarts();
    w.frame(1.0 / 60.0);
  }
  w.unloadScene();
  return 0;
}
