// kerbside: the game, the headless runner and the scenario runner in one executable.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/autopilot.h"
#include "app/desktop/desktop.h"
#include "app/level_report.h"
#include "app/runtime.h"
#include "app/scenario.h"
#include "app/soak.h"
#include "engine/physics.h"
#include "engine/scene_loader.h"
#include "engine/store.h"
#include "engine/world.h"

namespace {

// Goes to stdout for --help and to stderr after a usage error. The defaults and limits quoted here
// are written out by hand, so a change to kMaxPixels, kMaxSuperSize or the 900 s of the autoplay
// has to be made here too.
const char* kHelp =
    "Usage:\n"
    "  kerbside [--scene NAME|INDEX|FILE] play the game in a window, from the first scene\n"
    "  kerbside --headless --scene NAME|INDEX|FILE [--level N] [--seconds S]\n"
    "                                    run a scene without a window for S seconds (default 10)\n"
    "  kerbside [--headless] --autoplay --scene NAME|FILE --level N [--seconds S]\n"
    "                                    drive the level to its end with the autopilot and say\n"
    "                                    what happened (S default 900); a window closes 2 s\n"
    "                                    after the level's end\n"
    "  kerbside --scenario FILE...       run scenario files; prints \"N passed, N failed\"\n"
    "  kerbside --headless --level-report [--scene S]\n"
    "                                    drive every level of both play scenes (or of S) with\n"
    "                                    the autopilot and print a row per level: route length,\n"
    "                                    time against the countdown, traffic cars sharing the\n"
    "                                    route, times a car stopped behind the bus\n"
    "  kerbside --headless --soak FRAMES a long session: the start-up screen, the main menu and\n"
    "                                    levels 1-20 in turn (alternately in both play scenes),\n"
    "                                    each driven by the autopilot for up to 50 s, for FRAMES\n"
    "                                    frames; prints the scene loads, the levels completed\n"
    "                                    and the resident memory at the start and the end\n"
    "Window options:\n"
    "  --size WxH, --fullscreen          window size (default 1280x720, at most 16384 a side);\n"
    "                                    F11 toggles fullscreen\n"
    "  --no-ads                          the advertising service never has an advertisement\n"
    "  --shadows, --no-shadows           shadows on or off (default: on with graphics hardware,\n"
    "                                    off on a software renderer)\n"
    "  --seconds S                       scripted run: fixed 1/60 s frames, ends after S seconds\n"
    "  --click T:X,Y  --key T:NAME       scripted presses at T seconds (pixels; a key name)\n"
    "  --click T:PATH                    the button at PATH, once it can be pressed after T s\n"
    "  --pad T:BUTTON                    a button of a virtual gamepad at T s (a, b, back,\n"
    "                                    start, dpup, dpdown, dpleft, dpright, ...)\n"
    "  --screenshot FILE [--supersize N] a PNG of a scripted run's last frame as the window\n"
    "                                    shows it; with N (1 to 8), the game's capture at N\n"
    "                                    times its size\n"
    "  --show-ad T                       a test advertisement as soon as one is ready after T s\n"
    "  --fps N                           frame cap (default: vsync, else 60 frames a second,\n"
    "                                    30 in menus; scripted runs uncapped); 0 uncapped, no\n"
    "                                    vsync\n"
    "  --log                             echo the engine log to the terminal\n"
    "  --bench [S]                       run S seconds (default 5), print frame figures and\n"
    "                                    processor time\n"
    "  F1 in the window opens the developer panel.\n"
    "Options:\n"
    "  --data-dir DIR                    where the saved progress lives (also KERBSIDE_DATA_DIR;\n"
    "                                    default $XDG_DATA_HOME/kerbside or "
    "~/.local/share/kerbside)\n"
    "  --help, --version\n"
    "Exit codes: 0 ok, 1 a scenario failed, the autoplay (or a level of the report) did not\n"
    "complete, the soak fell short, a scripted run's screenshot was not written or a headless\n"
    "run could not save the progress it made, 2 a scene file or argument is bad.\n";

// Filled by the argument loop in main(), where a repeated option overwrites its earlier value,
// while scenarios and scripted presses add up. The has... flags tell a value that was given from a
// default, since every int is a legal level and the default length differs from mode to mode.
struct Options {
  bool headless = false;
  std::string scene;
  bool hasLevel = false;
  int level = 0;
  // The plain headless run uses this as it stands; autoplay without a window puts 900 in its place
  // unless hasSeconds is set.
  double seconds = 10;
  bool hasSeconds = false;
  bool autoplay = false;
  bool levelReport = false;
  // Frames to run; 0 means no soak, which works because --soak refuses anything below 1.
  long soak = 0;
  std::string dataDir;
  std::vector<std::string> scenarios;
  kb::desk::DesktopOptions desktop;
};

// Numbers are written in decimal and are the whole argument: "2x", " 1", "0x10", "nan",
// "inf" and values out of range are argument errors, not a run of some other length.
bool decimal(const std::string& v, bool fraction) {
  // The sign is skipped only when something follows it, so a lone "-" fails for want of digits.
  size_t i = v.size() > 1 && v[0] == '-' ? 1 : 0;
  // Moves i past a run of digits and tells whether there was at least one.
  auto digits = [&] {
    size_t from = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    return i > from;
  };
  // A digit has to come before the point, so ".5" is refused.
  if (!digits()) return false;
  if (fraction && i < v.size() && v[i] == '.') {
    ++i;
    // The result is ignored on purpose: "5." passes and reads as 5.
    digits();
  }
  if (fraction && i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
    // An exponent mark needs digits after it: "1e3" passes, "1e" does not.
    if (!digits()) return false;
  }
  return i == v.size();
}

double number(const std::string& v, const std::string& what) {
  double d = 0;
  // from_chars ignores the locale, so the decimal point is the same everywhere. It also stops
  // quietly at the first character it cannot use and accepts "inf" and "nan"; decimal() is what
  // holds the whole text to the rules, which is why end is not needed.
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  (void)end;
  if (!decimal(v, true) || ec != std::errc() || !std::isfinite(d))
    throw std::runtime_error(what + ": expected a number, got \"" + v + "\"");
  return d;
}

// Frames are counted in a long: a billion seconds is far beyond any run and far inside that.
double seconds(const std::string& v, const std::string& what) {
  double d = number(v, what);
  // number() has already refused nan, so these two comparisons cover everything outside the range.
  if (d < 0 || d > 1e9)
    throw std::runtime_error(what + ": expected seconds from 0 to 1e9, got \"" + v + "\"");
  return d;
}

// Pixels of a scripted click; far off the window is still a click, past a float is not.
float pixel(const std::string& v, const std::string& what) {
  double d = number(v, what);
  if (std::fabs(d) > 1e6)
    throw std::runtime_error(what + ": expected pixels within 1e6, got \"" + v + "\"");
  return static_cast<float>(d);
}

// Reads a whole number between least and most, both included, and throws a message naming the
// option and the range otherwise. main() turns that into a usage error.
int integer(const std::string& v, const std::string& what, int least,
            int most = std::numeric_limits<int>::max()) {
  // Wider than int, so that 3000000000 is read in full and then refused by the comparison with
  // most; a number too long even for this type fails through ec.
  long long n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  (void)end;
  if (!decimal(v, false) || ec != std::errc() || n < least || n > most) {
    std::string range = "from " + std::to_string(least);
    // The upper bound is named only when it is tighter than int itself.
    if (most != std::numeric_limits<int>::max()) range += " to " + std::to_string(most);
    throw std::runtime_error(what + ": expected a whole number " + range + ", got \"" + v + "\"");
  }
  return static_cast<int>(n);
}

// A window or a capture larger than this is more than any graphics driver here draws.
constexpr int kMaxPixels = 16384;
// The game's capture is drawn offscreen in one piece: 8 times a full HD window is already
// past what most drivers take.
constexpr int kMaxSuperSize = 8;

// "T:REST" of the scripted presses.
std::pair<double, std::string> timed(const std::string& v, const char* what) {
  // The first colon splits, so the rest may hold further ones: "2:a:b" gives 2 s and "a:b".
  size_t colon = v.find(':');
  if (colon == std::string::npos) throw std::runtime_error(std::string(what) + " needs T:...");
  return {seconds(v.substr(0, colon), what), v.substr(colon + 1)};
}

// A run that could not save the progress it made fails, whatever else it did: the store has
// said why on stderr as it happened, this says how much.
int unlessProgressLost(int code, const kb::World& world) {
  // A world without a store has nothing to lose and counts as 0.
  long lost = world.store() ? world.store()->unsavedWrites() : 0;
  if (lost == 0) return code;
  std::cerr << "kerbside: " << lost << (lost == 1 ? " change" : " changes")
            << " to the progress could not be saved\n";
  // A code that already tells of a failure is kept; only success turns into 1.
  return code == 0 ? 1 : code;
}

// Returns the exit code for a bad argument, so callers can print and leave in a single return
// statement.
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
    // Takes the next argument as the value, even one that begins with "--", and moves i past it so
    // the loop does not read it as an option. With nothing left it throws, which the catch below
    // turns into a usage error.
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= args.size()) throw std::runtime_error(std::string(name) + " needs a value");
      return args[++i];
    };
    try {
      // Help and version answer at once: arguments after them are not looked at, but a bad one
      // before them has already ended the run.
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
        // Every int is let through, negative ones included.
        opt.level = integer(value("--level"), "--level", std::numeric_limits<int>::min());
        opt.hasLevel = true;
      } else if (a == "--seconds") {
        opt.seconds = seconds(value("--seconds"), "--seconds");
        opt.hasSeconds = true;
      } else if (a == "--autoplay") {
        opt.autoplay = true;
      } else if (a == "--level-report") {
        opt.levelReport = true;
      } else if (a == "--soak") {
        opt.soak = integer(value("--soak"), "--soak", 1);
      } else if (a == "--size") {
        std::string v = value("--size");
        // The first x splits, so "1280x720x2" leaves "720x2" for the height, which integer()
        // refuses.
        size_t x = v.find('x');
        if (x == std::string::npos) throw std::runtime_error("--size needs WxH");
        opt.desktop.width = integer(v.substr(0, x), "--size", 1, kMaxPixels);
        opt.desktop.height = integer(v.substr(x + 1), "--size", 1, kMaxPixels);
      } else if (a == "--fullscreen") {
        opt.desktop.fullscreen = true;
      } else if (a == "--no-ads") {
        opt.desktop.ads = false;
      } else if (a == "--shadows" || a == "--no-shadows") {
        opt.desktop.shadows = a == "--shadows" ? 1 : 0;
      } else if (a == "--click") {
        auto [t, where] = timed(value("--click"), "--click");
        size_t comma = where.find(',');
        // Pixels need a comma and nothing but digits, points, commas and minus signs; whatever
        // else follows the time is a button's path. "3:640,360" is a point on the screen, while
        // "3:Menu/Play" or a path with a comma and letters is a button. Both go into the same
        // record: pixels with an empty path, or a path with zero pixels.
        bool pixels = comma != std::string::npos &&
                      where.find_first_not_of("0123456789.,-") == std::string::npos;
        if (pixels)
          opt.desktop.clicks.push_back({t, pixel(where.substr(0, comma), "--click"),
                                        pixel(where.substr(comma + 1), "--click"), ""});
        else
          opt.desktop.clicks.push_back({t, 0, 0, where});
      } else if (a == "--key") {
        auto [t, name] = timed(value("--key"), "--key");
        opt.desktop.keys.push_back({t, name});
      } else if (a == "--pad") {
        auto [t, name] = timed(value("--pad"), "--pad");
        opt.desktop.pad.push_back({t, name});
      } else if (a == "--screenshot") {
        opt.desktop.screenshot = value("--screenshot");
      } else if (a == "--supersize") {
        opt.desktop.superSize = integer(value("--supersize"), "--supersize", 1, kMaxSuperSize);
      } else if (a == "--show-ad") {
        opt.desktop.showAdAt = seconds(value("--show-ad"), "--show-ad");
      } else if (a == "--bench") {
        opt.desktop.bench = true;
        // The length is optional: the next argument is taken as seconds unless it begins with
        // "--". "--bench -5" therefore reaches seconds() and is refused there.
        if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
          opt.desktop.benchSeconds = seconds(args[++i], "--bench");
      } else if (a == "--fps") {
        opt.desktop.fps = integer(value("--fps"), "--fps", 0, 1000);
      } else if (a == "--log") {
        opt.desktop.log = true;
      } else if (a == "--data-dir") {
        opt.dataDir = value("--data-dir");
      } else if (a == "--scenario") {
        // Takes files up to the next argument that begins with "--"; a later --scenario adds to
        // the same list.
        while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
          opt.scenarios.push_back(args[++i]);
        if (opt.scenarios.empty()) return usageError("--scenario needs at least one file");
      } else {
        return usageError("unknown argument " + a);
      }
    } catch (const std::exception& e) {
      // Errors thrown by value(), timed() and the number readers end up here and leave with code
      // 2.
      return usageError(e.what());
    }
  }

  kb::World world;
  // Has to come before the scene list, which is read from this directory.
  world.contentDir = kb::findContentDir();
  try {
    world.setSceneList(kb::readSceneList(world.contentDir));
  } catch (const std::exception& e) {
    std::cerr << "kerbside: " << e.what() << "\n";
    return 2;
  }

  // Scenario files win over the other modes: the run returns here, before this function gives the
  // world a store or physics.
  if (!opt.scenarios.empty()) {
    // Any value of the variable, even an empty one, turns the echo off; only its absence leaves it
    // on.
    world.echoLog = std::getenv("KERBSIDE_QUIET") == nullptr;
    return kb::runScenarios(world, opt.scenarios);
  }

  // These refusals come before the store is chosen, so a run with bad arguments does not open the
  // player's progress.
  if (opt.soak > 0 && !opt.headless) return usageError("--soak runs headless: add --headless");
  if (opt.levelReport && !opt.headless)
    return usageError("--level-report runs headless: add --headless");
  // The autopilot's completions unlock levels: they stay out of the player's progress unless
  // a data directory is asked for.
  if ((opt.autoplay || opt.soak > 0 || opt.levelReport) && opt.dataDir.empty())
    world.setStore(kb::SqliteStore::inMemory());
  else
    world.setStore(kb::openPlayerStore(kb::dataDirectory(opt.dataDir)));
  // The report leaves before the common setup further down, so it sets the physics itself. Without
  // --scene the list stays empty, which levelReport() takes as both play scenes.
  if (opt.levelReport) {
    world.setPhysics(std::make_unique<kb::BulletPhysics>());
    std::vector<std::string> scenes;
    if (!opt.scene.empty()) scenes.push_back(kb::sceneArgument(world, opt.scene));
    return kb::levelReport(world, scenes, std::cout);
  }
  // Without --scene the first entry of the list is the start; an empty list leaves nothing to
  // start with.
  if (opt.scene.empty()) {
    if (world.sceneList().empty()) return usageError("the scene list is empty; give --scene");
    opt.scene = world.sceneList()[0].name;
  }
  // An entry without a file is said once here (the scene to start with says so as it fails to
  // load); the game runs on, and loading that scene later fails with a message and leaves the
  // running scene as it is.
  const std::string start = kb::sceneArgument(world, opt.scene);
  for (const kb::SceneEntry& e : world.sceneList()) {
    // With an error code, exists() does not throw; a file that cannot be looked up is reported as
    // not there.
    std::error_code ec;
    if (e.name != start && !std::filesystem::exists(e.file, ec))
      std::cerr << "kerbside: the scene list names \"" << e.name << "\", but " << e.file
                << " does not exist; that scene cannot be loaded\n";
  }
  // Set before a scene is loaded, and only when asked for, so the number otherwise keeps the value
  // it has.
  if (opt.hasLevel) {
    if (int32_t* p = kb::World::processInt("levelnum")) *p = opt.level;
  }
  world.setPhysics(std::make_unique<kb::BulletPhysics>());
  if (opt.soak > 0) {
    kb::SoakReport r = kb::soak(world, opt.soak, std::cout, false);
    // The soak's own verdict comes first; unsaved progress can only turn a success into a failure.
    return unlessProgressLost(kb::soakExitCode(r, opt.soak, std::cout), world);
  }
  if (!opt.headless) {
    // --autoplay in a window: the autopilot drives and the player watches.
    opt.desktop.autoplay = opt.autoplay;
    opt.desktop.level = opt.level;
    opt.desktop.scene = opt.scene;
    // opt.seconds holds 10 even when nobody gave a length. Only a given one is passed on, because
    // in a window --seconds means a scripted run that ends.
    if (opt.hasSeconds) opt.desktop.seconds = opt.seconds;
    // The engine log is in the developer panel; the terminal gets it only when asked.
    world.echoLog = opt.desktop.log;
    return kb::desk::runDesktop(world, opt.desktop);
  }
  try {
    // opt.scene is still the argument as typed or the first entry's name, so it is resolved here
    // once more.
    world.loadSceneNow(kb::sceneArgument(world, opt.scene));
  } catch (const kb::SceneError& e) {
    std::cerr << "kerbside: " << e.what() << "\n";
    return 2;
  }
  // The 10 s default is meant for the plain run below; a drive gets 900 s unless a length was
  // given.
  if (opt.autoplay)
    return unlessProgressLost(kb::autoplay(world, opt.level, opt.hasSeconds ? opt.seconds : 900),
                              world);
  const double dt = 1.0 / 60.0;
  // Rounded rather than cut off, because 1/60 is not exact in binary and a quotient just under a
  // whole number would lose a frame. The default 10 s gives 600 frames.
  long frames = std::lround(opt.seconds / dt);
  for (long f = 0; f < frames; ++f) world.frame(dt);
  std::cout << "kerbside: ran scene \"" << world.sceneName() << "\" headless for " << frames
            << " frames\n";
  // Failures counted while the frames ran do not cut the run short; they show here as exit code 1,
  // and so does progress that could not be saved.
  return unlessProgressLost(world.capture()->failures > 0 ? 1 : 0, world);
}
