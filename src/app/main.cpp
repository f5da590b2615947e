// kerbside: the game, the headless runner and the scenario runner in one executable.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/runtime.h"
#include "app/scenario.h"
#include "engine/scene_loader.h"
#include "engine/store.h"
#include "engine/world.h"

namespace {

const char* kHelp =
    "Usage:\n"
    "  kerbside                          play the game from the first scene\n"
    "  kerbside --headless --scene NAME|INDEX|FILE [--level N] [--seconds S]\n"
    "                                    run a scene without a window for S seconds (default 10)\n"
    "  kerbside --scenario FILE...       run scenario files; prints \"N passed, N failed\"\n"
    "Options:\n"
    "  --data-dir DIR                    where the saved progress lives (also KERBSIDE_DATA_DIR;\n"
    "                                    default $XDG_DATA_HOME/kerbside or "
    "~/.local/share/kerbside)\n"
    "  --help, --version\n"
    "Exit codes: 0 ok, 1 a scenario failed, 2 a scene file or argument is bad.\n";

struct Options {
  bool headless = false;
  std::string scene;
  bool hasLevel = false;
  int level = 0;
  double seconds = 10;
  std::string dataDir;
  std::vector<std::string> scenarios;
};

int usageError(const std::string& what) {
  std::cerr << "kerbside: " << what << "\n" << kHelp;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= args.size()) throw std::runtime_error(std::string(name) + " needs a value");
      return args[++i];
    };
    try {
      if (a == "--help" || a == "-h") {
        std::cout << kHelp;
        return 0;
      } else if (a == "--version") {
        std::cout << "kerbside " << KERBSIDE_VERSION << "\n";
        return 0;
      } else if (a == "--headless") {
        opt.headless = true;
      } else if (a == "--scene") {
        opt.scene = value("--scene");
      } else if (a == "--level") {
        opt.level = std::stoi(value("--level"));
        opt.hasLevel = true;
      } else if (a == "--seconds") {
        opt.seconds = std::stod(value("--seconds"));
      } else if (a == "--data-dir") {
        opt.dataDir = value("--data-dir");
      } else if (a == "--scenario") {
        while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
          opt.scenarios.push_back(args[++i]);
        if (opt.scenarios.empty()) return usageError("--scenario needs at least one file");
      } else {
        return usageError("unknown argument " + a);
      }
    } catch (const std::exception& e) {
      return usageError(e.what());
    }
  }

  kb::World world;
  world.contentDir = kb::findContentDir();
  try {
    world.setSceneList(kb::readSceneList(world.contentDir));
  } catch (const std::exception& e) {
    std::cerr << "kerbside: " << e.what() << "\n";
    return 2;
  }

  if (!opt.scenarios.empty()) {
    world.echoLog = std::getenv("KERBSIDE_QUIET") == nullptr;
    return kb::runScenarios(world, opt.scenarios);
  }

  world.setStore(kb::openPlayerStore(kb::dataDirectory(opt.dataDir)));
  if (!opt.headless) {
    std::cout << "kerbside: the desktop window is not built yet; running the game headless "
                 "from the first scene (use --headless --scene NAME to pick one)\n";
    opt.headless = true;
  }
  if (opt.scene.empty()) {
    if (world.sceneList().empty()) return usageError("the scene list is empty; give --scene");
    opt.scene = world.sceneList()[0].name;
  }
  if (opt.hasLevel) {
    if (int32_t* p = kb::World::processInt("levelnum")) *p = opt.level;
  }
  try {
    world.loadSceneNow(kb::sceneArgument(world, opt.scene));
  } catch (const kb::SceneError& e) {
    std::cerr << "kerbside: " << e.what() << "\n";
    return 2;
  }
  const double dt = 1.0 / 60.0;
  long frames = std::lround(opt.seconds / dt);
  for (long f = 0; f < frames; ++f) world.frame(dt);
  std::cout << "kerbside: ran scene \"" << world.sceneName() << "\" headless for " << frames
            << " frames\n";
  return 0;
}
