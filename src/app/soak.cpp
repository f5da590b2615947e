/*
 * Drives a world through repeated laps of two menu scenes and a played level until a frame budget
 * is spent, then prints and judges the totals. soak() builds a Soak whose run() loops over the
 * levels; menu() and play() both advance the world through frame(), which also counts scene loads.
 * Each step checks the remaining budget before every frame and sets cut_ when it runs out. The
 * figures collect in one SoakReport, which soakExitCode() later turns into a process exit code.
 */
#include "app/soak.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "app/autopilot.h"
#include "engine/world.h"

namespace kb {

namespace {

constexpr double kDt = 1.0 / 60;
constexpr long kMenuFrames = 180;  // on the start-up screen and on the main menu (3 s each)
// Counted after the frame that loads the scene, so a level takes at most 3001 frames; with two
// menus of 180 frames before each, a lap of 20 levels takes at most 20 x 3361 = 67220.
constexpr long kLevelCap = 3000;   // frames a level may run before the soak moves on (50 s)
constexpr int kLevels = 20;
const char* const kPlayScenes[] = {"gameplay", "gameplay1"};

// Needs the key at the start of the line with a colon right after it, so a longer key with the
// same beginning does not match. atol skips the padding and stops at the unit: "VmRSS:   5120 kB"
// gives 5120. An unreadable file or absent key gives 0.
long statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = std::char_traits<char>::length(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
      return std::atol(line.c_str() + n + 1);
  return 0;
}

std::string mib(long kib) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MiB", static_cast<double>(kib) / 1024.0);
  return buf;
}

class Soak {
 public:
  Soak(World& world, long frames, std::ostream& out, bool quiet)
      : world_(world), budget_(frames), out_(out), quiet_(quiet) {}

  SoakReport run() {
    for (int lap = 0; left() > 0; ++lap) {
      for (int level = 1; level <= kLevels && left() > 0; ++level) {
        menu("load");
        menu("Main");
        play(kPlayScenes[(level - 1) % 2], level);
      }
      if (cut_) break;
      ++report_.laps;
      if (lap == 0) report_.rssLapKiB = residentKiB();
    }
    report_.frames = world_.frameCount() - startFrame_;
    report_.rssEndKiB = residentKiB();
    report_.rssPeakKiB = peakResidentKiB();
    return report_;
  }

 private:
  // Measured from startFrame_, so frames the world ran before the soak do not use up the budget.
  long left() const { return budget_ - (world_.frameCount() - startFrame_); }

  // One frame; the first frame of the soak notes the resident memory.
  void frame() {
    world_.frame(kDt);
    // Compares names after every frame, so a scene change the game makes by itself is counted as
    // well as those from switchTo().
    if (world_.sceneName() != current_) counted(world_.sceneName());
    if (!started_) {
      started_ = true;
      report_.rssStartKiB = residentKiB();
    }
  }

  // The engine's own scene switch: requested now, loaded at the end of this frame.
  void switchTo(const std::string& scene) {
    world_.requestLoad(scene, false);
    current_.clear();  // a reload of the same scene counts too
    frame();
  }

  void counted(const std::string& scene) {
    current_ = scene;
    for (auto& [name, n] : report_.loads)
      if (name == scene) {
        ++n;
        return;
      }
    report_.loads.emplace_back(scene, 1);
  }

  void menu(const char* scene) {
    if (left() <= 0) {
      cut_ = true;
      return;
    }
    switchTo(scene);
    // Starts at 1 because switchTo() has already run one frame: 1 + 179 = 180.
    for (long f = 1; f < kMenuFrames; ++f) {
      if (left() <= 0) {
        cut_ = true;
        return;
      }
      frame();
    }
  }

  void play(const char* scene, int level) {
    if (left() <= 0) {
      cut_ = true;
      return;
    }
    // Set before the switch, so the number is in place when the scene loads.
    if (int32_t* p = World::processInt("levelnum")) *p = level;
    switchTo(scene);
    // From here each way out adds to exactly one of completed, failed, stuck or cut, so those four
    // sum to levelsStarted.
    ++report_.levelsStarted;
    Autopilot pilot(world_);
    std::string what = std::string(scene) + " level " + std::to_string(level);
    for (long f = 1;; ++f) {
      // Tested before the cap, so a level that reaches both limits at once counts as cut, not
      // stuck.
      if (left() <= 0) {
        ++report_.levelsCut;
        say(what + ": cut by the frame budget after " + std::to_string(f) + " frames");
        cut_ = true;
        return;
      }
      if (f > kLevelCap) {
        ++report_.levelsStuck;
        say(what + ": still running after " + std::to_string(kLevelCap) + " frames, " +
            std::to_string(pilot.stopsServed()) + " stops served");
        return;
      }
      pilot.update();
      frame();
      pilot.takeEvents();
      Autopilot::Outcome o = pilot.outcome();
      if (o == Autopilot::Outcome::Running) continue;
      bool done = o == Autopilot::Outcome::Completed;
      ++(done ? report_.levelsCompleted : report_.levelsFailed);
      say(what + (done ? ": completed" : ": FAILED") + " after " + std::to_string(f) + " frames");
      return;
    }
  }

  void say(const std::string& line) {
    if (!quiet_) out_ << "soak: " << line << "\n";
  }

  World& world_;
  long budget_;
  std::ostream& out_;
  bool quiet_;
  // Initialized from world_, so it must stay declared after it.
  int64_t startFrame_ = world_.frameCount();
  std::string current_;
  bool started_ = false;
  bool cut_ = false;  // the budget ran out inside a step
  SoakReport report_;
};

}  // namespace

long residentKiB() {
  return statusKiB("VmRSS");
}

long peakResidentKiB() {
  long hwm = statusKiB("VmHWM");
  if (hwm > 0) return hwm;
  // Zeroed first, so a failed getrusage call yields 0, the value for unknown.
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

SoakReport soak(World& world, long frames, std::ostream& out, bool quiet) {
  SoakReport r = Soak(world, frames, out, quiet).run();
  out << "soak: ran " << r.frames << " frames, " << r.laps << " full laps of levels 1-" << kLevels
      << "\n";
  out << "soak: scene loads:";
  for (auto& [name, n] : r.loads) out << " " << name << " x" << n;
  out << "\n";
  out << "soak: levels started " << r.levelsStarted << ", completed " << r.levelsCompleted
      << ", failed " << r.levelsFailed << ", left at the " << kLevelCap << "-frame cap "
      << r.levelsStuck << ", cut by the budget " << r.levelsCut << "\n";
  out << "soak: rss at start " << mib(r.rssStartKiB) << ", after the first lap "
      << (r.rssLapKiB ? mib(r.rssLapKiB) : std::string("-")) << ", at the end " << mib(r.rssEndKiB)
      << ", peak " << mib(r.rssPeakKiB) << "\n";
  out.flush();
  return r;
}

// Keeps only the first reason found. Stuck or cut levels do not fail the run, but a small budget
// does: 360 frames cover just the two menus, so "gameplay" never loads and the result is 1.
int soakExitCode(const SoakReport& r, long frames, std::ostream& out) {
  std::string why;
  if (r.frames != frames)
    why = "ran " + std::to_string(r.frames) + " frames, not " + std::to_string(frames);
  for (const char* scene : {"load", "Main", "gameplay", "gameplay1"}) {
    int n = 0;
    for (auto& [name, k] : r.loads)
      if (name == scene) n = k;
    if (n == 0 && why.empty()) why = std::string("the scene \"") + scene + "\" never loaded";
  }
  if (r.levelsFailed > 0 && why.empty()) why = "a level failed";
  if (!why.empty()) {
    out << "soak: not as expected: " << why << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kb
