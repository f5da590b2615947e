// Feeds arbitrary bytes to the scene loader as a scene and the prefab files it uses: the input is
// split at each line "--" into the scene and up to seven files p1.json ... p7.json beside it, so
// prefabs can use each other, many times and deeply, and overrides can reach through them. The
// single-file target cannot make these trees. The contract: a scene it accepts builds, starts and
// runs a frame, within the loader's limits; one it rejects throws a SceneError with the one clear
// message and leaves the world empty. Anything else - another exception, a crash, undefined
// behaviour, a leak, a hang, memory past the fuzzer's limit - is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/scene_loader.h"
#include "engine/store.h"
#include "engine/world.h"

namespace {

constexpr int kMaxFiles = 8;  // the scene and p1.json ... p7.json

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
  if (m.find(", found ", expected) == std::string::npos)
    broken("no \", found \" after the expectation", m);
  for (char c : m)
    if (static_cast<unsigned char>(c) < 0x20) broken("a control character in the message", m);
}

// A folder of this process's own, as the content folder: prefab paths resolve inside it.
const std::string& folder() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() /
                     ("kerbside-prefab-fuzz-" + std::to_string(::getpid())))
                        .string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

kb::World& world() {
  static kb::World* w = [] {
    auto* w = new kb::World;
    w->contentDir = folder();
    w->echoLog = false;
    w->setStore(kb::SqliteStore::inMemory());
    return w;
  }();
  return *w;
}

size_t objectsIn(const kb::GameObject& o) {
  size_t n = 1;
  for (const kb::GameObject* c : o.children()) n += objectsIn(*c);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (size_t at = 0; parts.size() < kMaxFiles;) {
    size_t cut = text.find("\n--\n", at);
    if (cut == std::string::npos || parts.size() + 1 == kMaxFiles) {
      parts.push_back(text.substr(at));
      break;
    }
    parts.push_back(text.substr(at, cut - at));
    at = cut + 4;
  }
  // Every file is written each time: one an input leaves out must not keep an earlier input's.
  for (int i = 0; i < kMaxFiles; ++i) {
    std::string name = folder() + (i == 0 ? "/scene.json" : "/p" + std::to_string(i) + ".json");
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        << (static_cast<size_t>(i) < parts.size() ? parts[static_cast<size_t>(i)] : "");
  }

  kb::World& w = world();
  bool built = false;
  {
    kb::SceneBuilder builder(w);
    try {
      builder.build(folder() + "/scene.json");
      built = true;
    } catch (const kb::SceneError& e) {
      checkMessage(e.what());
      if (!w.roots().empty()) broken("a rejected scene left objects behind", e.what());
    }
  }
  if (built) {
    size_t objects = 0;
    for (const kb::GameObject* r : w.roots()) objects += objectsIn(*r);
    if (objects > kb::SceneBuilder::kMaxObjects)
      broken("a scene past the object limit was built", std::to_string(objects) + " objects");
    w.runStarts();
    w.frame(1.0 / 60.0);
  }
  w.unloadScene();
  return 0;
}
