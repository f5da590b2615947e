// The peer workload on our engine, headless. Each mode is one process of the protocol:
//   kerbside_bench --mode frames [--frames N] [--warmup N] [--check]  frame cost and counters
//   kerbside_bench --mode load [--repeat N]        cold load, then warm reloads
//   kerbside_bench --mode json [--repeat N]        bare JSON parse of the same file
//   kerbside_bench --mode load_parts [--repeat N]  the load's phases, each timed on its own
//   kerbside_bench --mode start_empty|start_level  wall clock at the end of the first frame
//   kerbside_bench --has-physics                   "yes" when the engine has a physics back end
// Options: --level FILE (default: the level generated at build time).
// Figures are printed as KEY=value lines; only --check turns wrong counters into exit code 1.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scene_loader.h"
#include "engine/world.h"
#include "physics.h"
#include "workload.h"

namespace {

// Measures the engine in one mode per process, chosen by main from the command line. Each
// world-based mode calls setUp before the first load, so the scene is built with the physics
// already in place. A frames run loads the level, collects its behaviours in a Level, runs the
// warm-up, and takes a Snapshot on each side of the timed frames; with --check, verify compares
// the two. The load modes time the same load helper cold and warm, or split into its phases.
// Errors thrown on the way end up in main and give exit code 2.
constexpr double kStep = 1.0 / 60.0;
// load puts this seed back before each load, so repeated loads draw from the same random sequence
// and their timings can be compared.
constexpr uint32_t kSeed = 12345;

struct Options {
  std::string mode = "frames";
  std::string level = KB_BENCH_LEVEL;
  int frames = 600;
  int warmup = 60;
  int repeat = 5;
  bool check = false;
};

// The steady clock cannot be set back, so differences between two readings are not negative. Its
// epoch means nothing outside the machine's uptime, which is why runStart reads another clock.
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double us(int64_t ns) {
  return static_cast<double>(ns) / 1000.0;
}

// Linux gives ru_maxrss in KiB. It is the peak of the whole process, so it does not fall after a
// scene is unloaded.
long maxRssKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// First touches of fresh memory, which on a virtual machine cost microseconds each: most of
// what a cold load spends beyond a warm one.
long minorFaults() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // A running total since the process began; callers subtract two readings.
  return ru.ru_minflt;
}

void printMemory() {
  std::printf("MEM maxrss_kib=%ld\n", maxRssKiB());
}

// Binary mode keeps the length equal to the file's size on disk, which the callers print as
// file_bytes.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// makePhysics may give a null pointer when there is no back end; runFrames therefore asks
// world.physics() before it expects contacts.
void setUp(kb::World& world) {
  world.echoLog = false;
  world.setPhysics(kbbench::makePhysics());
}

void load(kb::World& world, const std::string& file) {
  kbbench::seedRandom(kSeed);
  world.loadSceneNow(file);
}

size_t countObjects(const kb::GameObject* o) {
  size_t n = 1;
  for (const kb::GameObject* c : o->children()) n += countObjects(c);
  return n;
}

size_t countObjects(const kb::World& world) {
  size_t n = 0;
  for (const kb::GameObject* r : world.roots()) n += countObjects(r);
  return n;
}

// What the counters read at one moment.
struct Snapshot {
  // waiting is the number in flight at that moment and is read as it stands. The other counts are
  // running totals, and only the difference between two snapshots says what the timed frames did.
  int64_t updates = 0, fires = 0, waiting = 0, entered = 0, exited = 0;
  double clock = 0;
};

// Typed pointers into the loaded scene, gathered in one pass so that snapshots need no search.
// They are not owned and hold only while that scene stays loaded. counter and bus stay null when
// the level has none.
struct Level {
  std::vector<kbbench::Spinner*> spinners;
  std::vector<kbbench::Blinker*> blinkers;
  std::vector<kbbench::Shuttle*> shuttles;
  kbbench::Levelcounter* counter = nullptr;
  kbbench::Buscruise* bus = nullptr;

  explicit Level(const kb::World& world) {
    for (kb::Behaviour* b : world.behaviours()) {
      if (auto* s = dynamic_cast<kbbench::Spinner*>(b)) spinners.push_back(s);
      if (auto* s = dynamic_cast<kbbench::Blinker*>(b)) blinkers.push_back(s);
      if (auto* s = dynamic_cast<kbbench::Shuttle*>(b)) shuttles.push_back(s);
      if (auto* c = dynamic_cast<kbbench::Levelcounter*>(b)) counter = c;
      if (auto* c = dynamic_cast<kbbench::Buscruise*>(b)) bus = c;
    }
  }
  Snapshot snapshot(const kb::World& world) const {
    Snapshot s;
    for (auto* p : spinners) s.updates += p->updates;
    for (auto* p : blinkers) {
      s.fires += p->fires;
      s.waiting += p->waiting;
    }
    if (counter) {
      s.entered = counter->entered;
      s.exited = counter->exited;
    }
    s.clock = world.clock();
    return s;
  }
};

// The counters of a frames run against what the workload must do; returns the failures.
std::vector<std::string> verify(const kb::World& world, const Level& level, const Snapshot& a,
                                const Snapshot& b, int frames, int total, bool physics) {
  std::vector<std::string> bad;
  // Failures are collected instead of ending the check, so one run can report several broken
  // counters.
  auto expect = [&bad](bool ok, const std::string& what) {
    if (!ok) bad.push_back(what);
  };
  expect(level.spinners.size() == 500, "500 spinners");
  expect(b.updates - a.updates == 500LL * frames, "500 x frames spinner updates");
  expect(level.blinkers.size() == 1000, "1000 blinkers");
  // Each blinker must have one wait pending at the end. The blinkers' own count and the world's
  // count have to agree, which shows a lost or doubled wait on either side.
  expect(b.waiting == 1000 && world.waitingCount() == 1000, "1000 waits in flight at the end");
  // 1000 blinkers x frames/60 s / 1.75 s mean wait (plus part of a frame): within 5 %.
  double expectedFires = 1000.0 * frames / 60.0 / (1.75 + 0.5 / 60.0);
  double fires = static_cast<double>(b.fires - a.fires);
  // With the default 600 frames, 10 s of game time give 10000 / 1.7583 = 5687 fires, so the result
  // may be about 284 off either way. The half frame is there because a wait ends on the first
  // frame after its time is up.
  expect(std::fabs(fires - expectedFires) < 0.05 * expectedFires, "timer fires near expected");
  // The mesh starts enabled, so an even number of fires must leave it enabled. The loop stops at
  // the first mismatch, to print one line and not up to a thousand.
  for (auto* p : level.blinkers) {
    if (!p->mesh.get() || p->mesh->enabled() != (p->fires % 2 == 0)) {
      bad.push_back("each fire flips its mesh (" + p->gameObject().path() + ")");
      break;
    }
  }
  // Each spinner has turned 0.5 rad per game second about y, and about nothing else.
  double turned = std::fmod(0.5 * total * kStep * 180.0 / M_PI, 360.0);
  // The rotation builds up from the load, so total includes the warm-up: 60 + 600 frames are 11 s,
  // or 5.5 rad, or 315.13 degrees.
  for (auto* p : level.spinners) {
    kb::Vec3 e = p->gameObject().transform().localEulerAngles();
    // A tiny negative angle can come back as just under 360, so both ends of the circle count as
    // zero.
    auto near0 = [](float v) { return std::fabs(v) < 1e-3f || std::fabs(v - 360.0f) < 1e-3f; };
    if (std::fabs(e.y - turned) > 0.01 || !near0(e.x) || !near0(e.z)) {
      bad.push_back("spinner rotation (" + p->gameObject().path() + ")");
      break;
    }
  }
  for (auto* s : level.shuttles) {
    double u = s->t / s->period + s->phase;
    u -= std::floor(u);
    // A triangle wave over the fraction u: 0 gives -halfLength, 0.25 the middle, 0.5 +halfLength,
    // and 0.75 the middle again on the way back.
    double x = (2.0 * (1.0 - std::fabs(2.0 * u - 1.0)) - 1.0) * s->halfLength;
    if (std::fabs(s->t - total * kStep) > 1e-6 ||
        std::fabs(s->gameObject().transform().localPosition().x - x) > 1e-3) {
      bad.push_back("shuttle motion (" + s->gameObject().path() + ")");
      break;
    }
  }
  if (physics) {
    // The rate uses the world's own clock. Over 10 s, the tolerance of 2 a second accepts totals
    // between 1980 and 2020.
    double seconds = b.clock - a.clock;
    double perSecond =
        static_cast<double>((b.entered - a.entered) + (b.exited - a.exited)) / seconds;
    expect(std::fabs(perSecond - 200.0) < 2.0, "200 trigger enters and leaves a second");
    expect(level.bus && level.bus->vehicle->speed > 1.0f, "the vehicle is moving");
  }
  return bad;
}

int runFrames(const Options& opt) {
  kb::World world;
  setUp(world);
  bool physics = world.physics() != nullptr;
  load(world, opt.level);
  Level level(world);
  physics = physics && !level.shuttles.empty();  // the level may leave its physics part out
  // These frames are not timed, but they do move the scene, so verify gets warmup + frames as its
  // total.
  for (int i = 0; i < opt.warmup; ++i) world.frame(kStep);
  Snapshot a = level.snapshot(world);
  double busOdometer = level.bus ? level.bus->odometer : 0;
  std::vector<int64_t> deltas;
  // Reserved up front so that the vector does not grow inside the timed loop.
  deltas.reserve(static_cast<size_t>(opt.frames));
  int64_t start = nowNs(), last = start;
  for (int i = 0; i < opt.frames; ++i) {
    world.frame(kStep);
    // One clock reading ends this frame and starts the next, so the deltas add up exactly to
    // total. Storing a delta falls into the following frame's time.
    int64_t now = nowNs();
    deltas.push_back(now - last);
    last = now;
  }
  int64_t total = last - start;
  Snapshot b = level.snapshot(world);

  std::vector<int64_t> sorted = deltas;
  std::sort(sorted.begin(), sorted.end());
  // main requires at least one frame, so the indexes below are valid. For 600 frames, p50 is
  // sorted[300] and p99 is sorted[594].
  size_t n = sorted.size();
  std::printf(
      "FRAMES frames=%zu total_us=%.0f us_per_frame=%.2f p50_us=%.2f p99_us=%.2f max_us=%.2f\n", n,
      us(total), us(total) / static_cast<double>(n), us(sorted[n / 2]),
      us(sorted[static_cast<size_t>(static_cast<double>(n) * 0.99)]), us(sorted[n - 1]));
  std::printf(
      "CHECK spinners=%zu updates=%lld expected=%lld blinkers=%zu timer_fires=%lld "
      "waiting_now=%lld waits_pending=%zu\n",
      level.spinners.size(), static_cast<long long>(b.updates - a.updates),
      static_cast<long long>(level.spinners.size()) * opt.frames, level.blinkers.size(),
      static_cast<long long>(b.fires - a.fires), static_cast<long long>(b.waiting),
      world.waitingCount());
  double seconds = b.clock - a.clock;
  if (physics) {
    std::printf("CHECK physics=yes game_s=%.3f entered=%lld exited=%lld signals_per_s=%.1f\n",
                seconds, static_cast<long long>(b.entered - a.entered),
                static_cast<long long>(b.exited - a.exited),
                static_cast<double>((b.entered - a.entered) + (b.exited - a.exited)) / seconds);
    if (level.bus)
      std::printf("CHECK bus_speed=%.2f bus_dist_m=%.1f bus_y=%.3f\n", level.bus->vehicle->speed,
                  level.bus->odometer - busOdometer,
                  level.bus->gameObject().transform().position().y);
  } else if (level.shuttles.empty()) {
    std::printf(
        "CHECK physics=none game_s=%.3f (no physics back end: the trigger areas, "
        "shuttles, ground and vehicle are left out of the level)\n",
        seconds);
  } else {
    std::printf(
        "CHECK physics=none game_s=%.3f shuttles=%zu (no physics back end: the areas "
        "and shuttles make no contacts)\n",
        seconds, level.shuttles.size());
  }
  printMemory();
  if (!opt.check) return 0;
  std::vector<std::string> bad =
      verify(world, level, a, b, opt.frames, opt.warmup + opt.frames, physics);
  for (const std::string& f : bad) std::printf("FAIL %s\n", f.c_str());
  return bad.empty() ? 0 : 1;
}

// The cold figure is the first load in the process, so nothing that loads or reads the level may
// come before it.
int runLoad(const Options& opt) {
  kb::World world;
  setUp(world);
  long f0 = minorFaults();
  int64_t t0 = nowNs();
  load(world, opt.level);
  int64_t t1 = nowNs();
  std::printf("LOAD cold total_us=%.0f minor_faults=%ld\n", us(t1 - t0), minorFaults() - f0);
  // Reading the file for its size waits until the cold load has been timed; done earlier, it would
  // put the file in the system's cache.
  std::printf("SCENE file_bytes=%zu objects=%zu behaviours=%zu waits=%zu\n",
              readFile(opt.level).size(), countObjects(world), world.behaviours().size(),
              world.waitingCount());
  for (int k = 0; k < opt.repeat; ++k) {
    int64_t u0 = nowNs();
    // Unloading here, between its own two clock readings, keeps the old scene's teardown out of
    // the warm load's figure.
    world.unloadScene();
    int64_t u1 = nowNs();
    long f0 = minorFaults();
    load(world, opt.level);
    int64_t u2 = nowNs();
    std::printf("LOAD warm total_us=%.0f unload_us=%.0f minor_faults=%ld\n", us(u2 - u1),
                us(u1 - u0), minorFaults() - f0);
  }
  printMemory();
  return 0;
}

// Where a load's time goes: reading and parsing the file alone, the loader's expand and
// instantiate phases on a builder of their own, and the whole load (which adds the physics
// build, sounds and starts). Repeated loads show what the second one saves.
int runLoadParts(const Options& opt) {
  kb::World world;
  setUp(world);
  for (int k = 0; k < opt.repeat; ++k) {
    const std::string file = opt.level;
    long f0 = minorFaults();
    int64_t t0 = nowNs();
    kb::Value parsed = kb::readDataFile(file, &file);
    int64_t t1 = nowNs();
    long f1 = minorFaults();
    // Frees the parsed document as a timed step of its own, and before expand starts, so the two
    // documents are not in memory together.
    parsed = kb::Value();
    int64_t t2 = nowNs();
    long f2 = minorFaults();
    {
      kb::SceneBuilder builder(world);
      builder.expand(file);
      int64_t t3 = nowNs();
      long f3 = minorFaults();
      builder.instantiate();
      int64_t t4 = nowNs();
      long f4 = minorFaults();
      // The whole load further down must start from an empty world, so what the builder made is
      // removed first. The builder itself goes at the end of the block, before the next readings.
      world.unloadScene();
      int64_t t5 = nowNs();
      // No newline here: the print after the whole load completes the line, giving one line per
      // repeat.
      std::printf(
          "PARTS read_parse_us=%.0f free_us=%.0f expand_us=%.0f instantiate_us=%.0f "
          "unload_us=%.0f read_parse_faults=%ld expand_faults=%ld instantiate_faults=%ld",
          us(t1 - t0), us(t2 - t1), us(t3 - t2), us(t4 - t3), us(t5 - t4), f1 - f0, f3 - f2,
          f4 - f3);
    }
    long f6 = minorFaults();
    int64_t t6 = nowNs();
    load(world, opt.level);
    int64_t t7 = nowNs();
    long f7 = minorFaults();
    world.unloadScene();
    std::printf(" whole_load_us=%.0f whole_load_faults=%ld\n", us(t7 - t6), f7 - f6);
  }
  return 0;
}

// The text is read once, outside the timing. Each document is destroyed at the end of its pass,
// after t1, so freeing it is not counted either. objects is the length of the top-level array, not
// of the whole tree: the generated level has one root there and gives 1.
int runJson(const Options& opt) {
  std::string text = readFile(opt.level);
  std::printf("JSON file_bytes=%zu\n", text.size());
  for (int k = 0; k < opt.repeat; ++k) {
    int64_t t0 = nowNs();
    nlohmann::json j = nlohmann::json::parse(text);
    int64_t t1 = nowNs();
    std::printf("JSON %s parse_us=%.0f objects=%zu\n", k == 0 ? "first" : "again", us(t1 - t0),
                j["objects"].size());
  }
  return 0;
}

int runStart(const Options& opt, bool withLevel) {
  kb::World world;
  setUp(world);
  if (withLevel) load(world, opt.level);
  world.frame(kStep);
  timespec ts{};
  // Real time since the epoch, unlike nowNs, can be set against a stamp taken by another process,
  // such as the one that started this one. It is read before printing, so output costs nothing in
  // the figure.
  clock_gettime(CLOCK_REALTIME, &ts);
  std::printf("FIRST_FRAME_US %lld\n",
              static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000);
  printMemory();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      // Moves i on to the value, so the loop does not take it for an option. a still refers to the
      // flag, because it is bound to the element and not to the index.
      auto value = [&]() -> std::string {
        if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value");
        return args[++i];
      };
      const std::string& a = args[i];
      if (a == "--mode")
        opt.mode = value();
      else if (a == "--level")
        opt.level = value();
      else if (a == "--frames")
        opt.frames = std::stoi(value());
      else if (a == "--warmup")
        opt.warmup = std::stoi(value());
      else if (a == "--repeat")
        opt.repeat = std::stoi(value());
      else if (a == "--check")
        opt.check = true;
      else if (a == "--has-physics") {
        std::puts(kbbench::makePhysics() ? "yes" : "no");
        return 0;
      } else
        throw std::runtime_error("unknown argument " + a);
    }
    // runFrames indexes its sorted times and divides by their number, so zero frames must be
    // refused here.
    if (opt.frames < 1 || opt.warmup < 0 || opt.repeat < 1)
      throw std::runtime_error("--frames and --repeat must be at least 1");
    if (opt.mode == "frames") return runFrames(opt);
    if (opt.mode == "load") return runLoad(opt);
    if (opt.mode == "json") return runJson(opt);
    if (opt.mode == "load_parts") return runLoadParts(opt);
    if (opt.mode == "start_empty") return runStart(opt, false);
    if (opt.mode == "start_level") return runStart(opt, true);
    throw std::runtime_error("unknown mode " + opt.mode);
  } catch (const std::exception& e) {
    // Exit code 2 covers bad arguments and exceptions from the run, which keeps it apart from the
    // 1 of a failed --check.
    std::fprintf(stderr, "kerbside_bench: %s\n", e.what());
    return 2;
  }
}
