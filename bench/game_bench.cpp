// The game itself, headless, with its real content, classes and Bullet physics. Each mode is one
// process and prints KEY=value lines; the figures are read by bench/all.sh.
//   kerbside_game_bench --mode frames [--scene S] [--level N] [--frames N] [--warmup N]
//       the bus driven by the autopilot, traffic running: the cost of each World::frame
//       (logic and physics; the autopilot's own input step is timed apart)
//   kerbside_game_bench --mode load [--scene S] [--level N] [--repeat N]
//       the scene through the engine's loader: cold (first in the process), then warm reloads
//   kerbside_game_bench --mode json [--scene S] [--repeat N]
//       read and parse, with nlohmann-json and nothing else, the files that load reads
//   kerbside_game_bench --mode autoplay [--scene S] [--from N] [--to N] [--trace]
//       each level loaded and driven to its end: game seconds against wall seconds, and the
//       bus's final pose and the clock of each level (AUTOPOSE, exact to the bit); with
//       --trace also AUTOTRACE, a digest of what the guides, voice guides, engine sounds, chase
//       cameras and sounds played gave out every frame (the figures then include the digest)
//   kerbside_game_bench --mode start [--scene S] [--level N]
//       what a headless run does before its first frame, then that frame; prints the wall clock
// Nothing here fails on a figure; a level that does not complete or a scene that does not
// load makes the exit code 1.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/autopilot.h"
#include "app/runtime.h"
#include "app/soak.h"
#include "engine/chasecamera.h"
#include "engine/feedback.h"
#include "engine/guide.h"
#include "engine/physics.h"
#include "engine/store.h"
#include "engine/vehicle_sound.h"
#include "engine/voice_guide.h"
#include "engine/world.h"
#include "platform/pathfollower.h"
#include "platform/vehicle.h"

namespace fs = std::filesystem;

namespace {

constexpr double kDt = 1.0 / 60.0;

struct Options {
  std::string mode = "frames";
  std::string scene = "gameplay";
  int level = 7;
  int frames = 3000;
  int warmup = 60;
  int repeat = 5;
  int from = 1, to = 20;
  bool trace = false;
};

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double us(int64_t ns) {
  return static_cast<double>(ns) / 1000.0;
}

// Percentile of sorted values, nearest rank.
double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

// As a headless run of the game sets its world up, with the progress kept in memory.
void setUp(kb::World& world) {
  world.echoLog = false;
  world.contentDir = kb::findContentDir();
  world.setSceneList(kb::readSceneList(world.contentDir));
  world.setStore(kb::SqliteStore::inMemory());
  world.setPhysics(std::make_unique<kb::BulletPhysics>());
}

void loadLevel(kb::World& world, const std::string& scene, int level) {
  if (int32_t* p = kb::World::processInt("levelnum")) *p = level;
  world.loadSceneNow(kb::sceneArgument(world, scene));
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

// Traffic followers of the loaded scene that are moving now.
int trafficRunning(const kb::World& world) {
  int n = 0;
  for (const kb::PathFollower* f : world.followers)
    if (f->role == "traffic" && f->running && !f->paused && f->gameObject().activeInHierarchy())
      ++n;
  return n;
}

kb::VehicleController* busController(const kb::World& world) {
  kb::GameObject* bus = world.findWithTag("bus");
  return bus ? bus->get<kb::VehicleController>() : nullptr;
}

int frames(const Options& opt) {
  kb::World world;
  setUp(world);
  loadLevel(world, opt.scene, opt.level);
  kb::Autopilot pilot(world);
  std::vector<double> frame, input;
  frame.reserve(opt.frames);
  input.reserve(opt.frames);
  int traffic = 0;
  double travelled = 0;
  kb::VehicleController* bus = busController(world);  // the scene stays: found once
  if (!bus) {
    std::printf("FAIL no bus with a vehicle controller\n");
    return 1;
  }
  for (int f = 0; f < opt.warmup + opt.frames; ++f) {
    int64_t t0 = nowNs();
    pilot.update();
    int64_t t1 = nowNs();
    world.frame(kDt);
    int64_t t2 = nowNs();
    pilot.takeEvents();
    if (f < opt.warmup) continue;
    input.push_back(us(t1 - t0));
    frame.push_back(us(t2 - t1));
    traffic = std::max(traffic, trafficRunning(world));
    travelled += std::fabs(bus->speed) * kDt;
    if (pilot.outcome() != kb::Autopilot::Outcome::Running) {
      std::printf("FAIL the level ended after %d timed frames; ask for fewer\n",
                  f + 1 - opt.warmup);
      return 1;
    }
  }
  double total = 0;
  for (double v : frame) total += v;
  std::vector<double> sorted = frame;
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> inSorted = input;
  std::sort(inSorted.begin(), inSorted.end());
  std::printf(
      "GAMEFRAMES scene=%s level=%d frames=%zu mean_us=%.2f p50_us=%.2f p99_us=%.2f "
      "max_us=%.2f autopilot_p50_us=%.2f\n",
      opt.scene.c_str(), opt.level, frame.size(), total / static_cast<double>(frame.size()),
      percentile(sorted, 50), percentile(sorted, 99), sorted.back(), percentile(inSorted, 50));
  std::printf("GAMECHECK objects=%zu traffic_running=%d bus_m=%.1f stops_served=%d\n",
              countObjects(world), traffic, travelled, pilot.stopsServed());
  std::printf("MEM maxrss_kib=%ld\n", kb::peakResidentKiB());
  if (traffic == 0 || travelled < 10) {
    std::printf("FAIL no traffic running or the bus did not drive\n");
    return 1;
  }
  return 0;
}

int load(const Options& opt) {
  kb::World world;
  setUp(world);
  for (int i = 0; i <= opt.repeat; ++i) {
    int64_t t0 = nowNs();
    loadLevel(world, opt.scene, opt.level);
    int64_t t1 = nowNs();
    std::printf("GAMELOAD %s total_us=%.1f\n", i == 0 ? "cold" : "warm", us(t1 - t0));
  }
  std::printf("GAMESCENE objects=%zu behaviours=%zu\n", countObjects(world),
              world.behaviours().size());
  return 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The scene file and every prefab it reaches, each once, as the loader resolves them.
void collectFiles(const fs::path& file, const std::string& contentDir, std::set<std::string>& seen,
                  std::vector<std::string>& out) {
  std::string key = fs::weakly_canonical(file).string();
  if (!seen.insert(key).second) return;
  out.push_back(key);
  nlohmann::json j = nlohmann::json::parse(readFile(key));
  std::vector<const nlohmann::json*> stack{&j};
  while (!stack.empty()) {
    const nlohmann::json* v = stack.back();
    stack.pop_back();
    if (v->is_object()) {
      auto it = v->find("prefab");
      if (it != v->end() && it->is_string()) {
        fs::path p = file.parent_path() / it->get<std::string>();
        if (!fs::exists(p)) p = fs::path(contentDir) / it->get<std::string>();
        collectFiles(p, contentDir, seen, out);
      }
    }
    if (v->is_structured())
      for (const auto& c : *v) stack.push_back(&c);
  }
}

int json(const Options& opt) {
  kb::World world;
  world.contentDir = kb::findContentDir();
  world.setSceneList(kb::readSceneList(world.contentDir));
  std::string scene = world.resolveSceneFile(kb::sceneArgument(world, opt.scene), nullptr);
  std::set<std::string> seen;
  std::vector<std::string> files;
  collectFiles(scene, world.contentDir, seen, files);
  size_t bytes = 0;
  for (const std::string& f : files) bytes += fs::file_size(f);
  // Out of the timing: the file list. Timed: read each file and parse it, as the loader does.
  for (int i = 0; i <= opt.repeat; ++i) {
    size_t values = 0;
    int64_t t0 = nowNs();
    for (const std::string& f : files) {
      nlohmann::json j = nlohmann::json::parse(readFile(f));
      values += j.size();
    }
    int64_t t1 = nowNs();
    std::printf("GAMEJSON %s parse_us=%.1f files=%zu bytes=%zu top_values=%zu\n",
                i == 0 ? "first" : "again", us(t1 - t0), files.size(), bytes, values);
  }
  return 0;
}

// FNV-1a over the bytes of what the engine's own components gave out in a frame: two runs
// that agree to the bit on every frame end with the same digest.
class Trace {
 public:
  // The scene's chase cameras are looked up once per level: the bench never adds any.
  void begin(kb::World& world) {
    cameras_.clear();
    std::vector<kb::GameObject*> stack(world.roots().begin(), world.roots().end());
    while (!stack.empty()) {
      kb::GameObject* o = stack.back();
      stack.pop_back();
      if (o->get<kb::ChaseCamera>()) cameras_.push_back(o->id());
      for (kb::GameObject* c : o->children()) stack.push_back(c);
    }
    played_ = world.played().size();
    digest_ = 1469598103934665603ull;
  }
  void frame(kb::World& world) {
    for (const kb::Guide* g : world.guides) {
      add(g->next);
      add(g->distance);
      add(g->routeDistance);
      add(g->bearing);
      add(g->offRoute);
      for (const kb::Vec3& p : g->ahead) add(p);
      add(g->stopPosition);
      if (kb::GameObject* a = g->arrow.get()) {
        add(a->activeSelf());
        add(a->transform().localEulerAngles());
      }
      if (kb::Text* t = g->label.get()) text(t->text);
    }
    for (const kb::VoiceGuide* v : world.voiceGuides) {
      add(v->on);
      add(v->next);
      add(v->routeDistance);
      add(v->pan);
      add(v->tickInterval);
      add(v->held);
      text(v->said);
    }
    for (const kb::VehicleSound* s : world.vehicleSounds) {
      add(s->rpm);
      add(s->gear);
      text(s->surface);
      for (const kb::Ref<kb::SoundSource>* r : {&s->engine, &s->tyres, &s->gravel})
        if (const kb::SoundSource* src = r->get()) {
          add(src->pitch);
          add(src->volume);
        }
    }
    for (kb::ObjectId id : cameras_)
      if (kb::GameObject* c = world.resolve(id)) {
        add(c->transform().localPosition());
        add(c->transform().localEulerAngles());
      }
    add(kb::cameraShake(world));
    if (kb::DeviceBackend* d = world.device()) add(d->pulses);
    const auto& played = world.played();
    for (; played_ < played.size(); ++played_) text(played[played_].path);
    add(world.clock());
  }
  uint64_t digest() const { return digest_; }

 private:
  template <class T>
  void add(const T& v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof v; ++i) digest_ = (digest_ ^ b[i]) * 1099511628211ull;
  }
  void add(const kb::Vec3& v) {
    add(v.x);
    add(v.y);
    add(v.z);
  }
  void add(kb::ObjectId id) {
    add(id.index);
    add(id.gen);
  }
  void text(const std::string& s) {
    for (char c : s) add(c);
    add('\0');
  }
  std::vector<kb::ObjectId> cameras_;
  size_t played_ = 0;
  uint64_t digest_ = 0;
};

int autoplay(const Options& opt) {
  kb::World world;
  setUp(world);
  double game = 0, wall = 0, driving = 0;
  int bad = 0;
  for (int level = opt.from; level <= opt.to; ++level) {
    int64_t t0 = nowNs();
    loadLevel(world, opt.scene, level);
    int64_t t1 = nowNs();
    kb::Autopilot pilot(world);
    double clock0 = world.clock();
    long f = 0;
    kb::Autopilot::Outcome out = kb::Autopilot::Outcome::Running;
    Trace trace;
    if (opt.trace) trace.begin(world);
    for (; f < 900 * 60 && out == kb::Autopilot::Outcome::Running; ++f) {
      pilot.update();
      world.frame(kDt);
      if (opt.trace) trace.frame(world);
      pilot.takeEvents();
      out = pilot.outcome();
    }
    int64_t t2 = nowNs();
    double g = world.clock() - clock0;  // the game's clock: slow motion counts as such
    game += g;
    wall += static_cast<double>(t2 - t0) / 1e9;
    driving += static_cast<double>(t2 - t1) / 1e9;
    bool done = out == kb::Autopilot::Outcome::Completed;
    bad += !done;
    std::printf("AUTOPLAY level=%d outcome=%s frames=%ld game_s=%.1f wall_s=%.4f load_s=%.4f\n",
                level, done ? "completed" : "not-completed", f, g,
                static_cast<double>(t2 - t0) / 1e9, static_cast<double>(t1 - t0) / 1e9);
    // Exact hex floats: an engine change that keeps the runs as they were keeps these lines.
    kb::GameObject* bus = world.findWithTag("bus");
    kb::Vec3 p = bus ? bus->transform().position() : kb::Vec3{};
    kb::Vec3 r = bus ? bus->transform().eulerAngles() : kb::Vec3{};
    std::printf("AUTOPOSE scene=%s level=%d clock=%a pos=%a,%a,%a rot=%a,%a,%a\n",
                opt.scene.c_str(), level, world.clock(), p.x, p.y, p.z, r.x, r.y, r.z);
    if (opt.trace)
      std::printf("AUTOTRACE scene=%s level=%d frames=%ld digest=%016llx\n", opt.scene.c_str(),
                  level, f, static_cast<unsigned long long>(trace.digest()));
  }
  std::printf(
      "AUTOPLAYTOTAL levels=%d completed=%d game_s=%.1f wall_s=%.3f ratio=%.1f "
      "ratio_without_loads=%.1f\n",
      opt.to - opt.from + 1, opt.to - opt.from + 1 - bad, game, wall, game / wall, game / driving);
  std::printf("MEM maxrss_kib=%ld\n", kb::peakResidentKiB());
  return bad ? 1 : 0;
}

int start(const Options& opt) {
  kb::World world;
  setUp(world);
  loadLevel(world, opt.scene, opt.level);
  world.frame(kDt);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::printf("FIRST_FRAME_US %lld\n",
              static_cast<long long>(ts.tv_sec) * 1000000LL + ts.tv_nsec / 1000);
  std::printf("MEM maxrss_kib=%ld\n", kb::peakResidentKiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      auto value = [&]() -> std::string {
        if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value");
        return args[++i];
      };
      const std::string& a = args[i];
      if (a == "--mode")
        opt.mode = value();
      else if (a == "--scene")
        opt.scene = value();
      else if (a == "--level")
        opt.level = std::stoi(value());
      else if (a == "--frames")
        opt.frames = std::stoi(value());
      else if (a == "--warmup")
        opt.warmup = std::stoi(value());
      else if (a == "--repeat")
        opt.repeat = std::stoi(value());
      else if (a == "--from")
        opt.from = std::stoi(value());
      else if (a == "--to")
        opt.to = std::stoi(value());
      else if (a == "--trace")
        opt.trace = true;
      else
        throw std::runtime_error("unknown argument " + a);
    }
    if (opt.frames < 1 || opt.repeat < 0 || opt.from > opt.to)
      throw std::runtime_error("bad --frames, --repeat or --from/--to");
    if (opt.mode == "frames") return frames(opt);
    if (opt.mode == "load") return load(opt);
    if (opt.mode == "json") return json(opt);
    if (opt.mode == "autoplay") return autoplay(opt);
    if (opt.mode == "start") return start(opt);
    throw std::runtime_error("unknown mode " + opt.mode);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kerbside_game_bench: %s\n", e.what());
    return 2;
  }
}
