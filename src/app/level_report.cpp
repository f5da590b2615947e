/*
 * Measures levels by loading and simulating them at 60 frames a second. For each scene and level,
 * levelReport() sets the level number, loads the scene, takes the figures that need no driving
 * (route length, countdown, sharing traffic) and then lets the autopilot drive while a
 * StopAndGoCounter looks at the traffic after each frame. Distances are taken on the ground plane,
 * in x and z, so height plays no part. The helpers find their objects through eachActive(), which
 * skips whatever is switched off.
 */
#include "app/level_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "app/autopilot.h"
#include "engine/route.h"
#include "engine/scene_loader.h"
#include "engine/world.h"
#include "platform/pathfollower.h"
#include "platform/reflect.h"

namespace kb {

namespace {

constexpr int kLevels = 20;
const char* const kPlayScenes[] = {"gameplay", "gameplay1"};

struct Flat {
  float x, z;
};

float dist(Flat a, Flat b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// Distance from p to the polyline and the heading of the nearest piece.
float toLine(const std::vector<Flat>& line, Flat p, Flat* dir) {
  // This value comes back for a line of fewer than two points, and *dir then stays as the caller
  // set it.
  float best = 1e30f;
  for (size_t i = 1; i < line.size(); ++i) {
    Flat a = line[i - 1], b = line[i];
    float dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
    // u is how far along the piece p projects, clamped to its ends. For a piece from (0,0) to
    // (10,0) and p at (13,4), 1.3 becomes 1 and the distance is 5. A piece of no length is treated
    // as a point.
    float u = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / len2, 0.0f, 1.0f) : 0;
    float d = dist(p, {a.x + dx * u, a.z + dz * u});
    if (d < best) {
      best = d;
      float len = std::sqrt(len2);
      // Two equal points have no heading, so *dir keeps the last one found.
      if (dir && len > 0) *dir = {dx / len, dz / len};
    }
  }
  return best;
}

template <class F>
void eachActive(GameObject& o, F&& fn) {
  // Stopping here also leaves out everything below an inactive object, whatever its children say
  // of themselves.
  if (o.destroyed() || !o.activeSelf()) return;
  fn(o);
  for (GameObject* c : o.children()) eachActive(*c, fn);
}

template <class F>
void eachActive(World& world, F&& fn) {
  for (GameObject* r : world.roots()) eachActive(*r, fn);
}

// The two countdown fields of the level's clock, read by name.
struct CountdownReader : Reflect {
  float seconds = 0, minutes = 0;
  bool found = false;
  void field(const char* name, float& v) override {
    // Only this field sets found, so a Timer without it leaves the limit as it was.
    if (std::string(name) == "TotalTime") seconds = v, found = true;
    if (std::string(name) == "TotalTime2") minutes = v;
  }
  using Reflect::field;
};

// Seconds the level's countdown gives: the first minute counts down from one below its
// seconds, every further minute lasts 59 s, and the time is up when the minutes run out.
double timeLimit(World& world) {
  double limit = 0;
  eachActive(world, [&](GameObject& o) {
    for (const auto& c : o.components()) {
      if (std::string(c->kind()) != "Timer") continue;
      CountdownReader r;
      c->reflect(r);
      // With 60 seconds and 2 minutes this gives 59 + 118 = 177 s. When several active Timers have
      // the field, the last one visited decides.
      if (r.found) limit = std::max(0.0f, r.seconds - 1) + 59.0 * r.minutes;
    }
  });
  return limit;
}

std::vector<Flat> routeLine(World& world, double* length) {
  std::vector<Flat> line;
  eachActive(world, [&](GameObject& o) {
    Route* r = o.get<Route>();
    // The first active route with at least two points wins; once line is filled, later ones are
    // passed over.
    if (!r || !line.empty() || r->points.size() < 2) return;
    for (const Vec3& p : r->worldPoints()) line.push_back({p.x, p.z});
  });
  if (length) {
    *length = 0;
    for (size_t i = 1; i < line.size(); ++i) *length += dist(line[i - 1], line[i]);
  }
  return line;
}

// The points of the path a traffic follower drives, densely: its path's children in order,
// closed when it loops.
std::vector<Flat> carPath(PathFollower& f) {
  // A path already being driven comes first; otherwise the first listed path that is active in the
  // tree stands in.
  GameObject* path = f.activePath;
  if (!path)
    for (auto& ref : f.paths)
      if (GameObject* p = ref.get(); p && p->activeInHierarchy()) {
        path = p;
        break;
      }
  std::vector<Flat> pts;
  if (!path) return pts;
  for (GameObject* c : path->children()) {
    Vec3 p = c->transform().position();
    pts.push_back({p.x, p.z});
  }
  if (f.loop && pts.size() > 2) pts.push_back(pts.front());
  std::vector<Flat> dense;
  for (size_t i = 1; i < pts.size(); ++i) {
    float len = dist(pts[i - 1], pts[i]);
    // Steps of at most 1 m let sharingTraffic() judge a long straight leg bit by bit. A 2.5 m leg
    // gives 3 points, at 0, 1/3 and 2/3; its end is added by the next leg or by the push after the
    // loop.
    int steps = std::max(1, static_cast<int>(std::ceil(len)));
    for (int k = 0; k < steps; ++k) {
      float u = static_cast<float>(k) / steps;
      dense.push_back({pts[i - 1].x + (pts[i].x - pts[i - 1].x) * u,
                       pts[i - 1].z + (pts[i].z - pts[i - 1].z) * u});
    }
  }
  if (!pts.empty()) dense.push_back(pts.back());
  return dense;
}

}  // namespace

std::vector<SharingCar> sharingTraffic(World& world) {
  std::vector<SharingCar> out;
  std::vector<Flat> route = routeLine(world, nullptr);
  if (route.size() < 2) return out;
  eachActive(world, [&](GameObject& o) {
    PathFollower* f = PathFollower::find(o, PathFollower::Role::Traffic);
    if (!f || o.tag() != "car") return;
    std::vector<Flat> path = carPath(*f);
    float best = 0, run = 0;
    for (size_t i = 1; i < path.size(); ++i) {
      Flat mid{(path[i - 1].x + path[i].x) / 2, (path[i - 1].z + path[i].z) / 2};
      // A piece is judged by its midpoint, and one too far from the route starts the run again: 60
      // m beside it, a gap, then 120 m beside it gives 120, not 180.
      run = toLine(route, mid, nullptr) > kSharingDistance ? 0 : run + dist(path[i - 1], path[i]);
      best = std::max(best, run);
    }
    // Which way it goes now, against the route beside it.
    Flat dir{0, 0};
    Vec3 p = o.transform().position(), fwd = o.transform().rotation().rotate({0, 0, 1});
    toLine(route, {p.x, p.z}, &dir);
    // A positive dot product means the headings are less than 90 degrees apart; the route's
    // heading follows the order of its points.
    bool sameWay = fwd.x * dir.x + fwd.z * dir.z > 0;
    if (best >= kSharingLength) out.push_back({o.path(), best, sameWay});
  });
  return out;
}

void StopAndGoCounter::update() {
  GameObject* bus = world_.findWithTag("bus");
  if (!bus) return;
  Vec3 busPos = bus->transform().position();
  Vec3 busFwd = bus->transform().rotation().rotate({0, 0, 1});
  std::vector<std::pair<const void*, bool>> now;
  eachActive(world_, [&](GameObject& o) {
    PathFollower* f = PathFollower::find(o, PathFollower::Role::Traffic);
    if (!f) return;
    bool paused = f->running && f->paused;
    bool was = false;
    // A follower not seen at the last look counts as not paused, so one that first turns up paused
    // can still be counted.
    for (auto& [key, p] : paused_)
      if (key == f) was = p;
    now.push_back({f, paused});
    // Only the change from moving to paused counts, so a long wait behind the bus is one stop, not
    // one per frame.
    if (!paused || was) return;
    Vec3 fwd = o.transform().rotation().rotate({0, 0, 1});
    Vec3 to = busPos - o.transform().position();
    bool ahead = to.x * fwd.x + to.z * fwd.z > 0;
    // On level ground, 0.5 means the two headings are less than 60 degrees apart.
    bool sameWay = fwd.x * busFwd.x + fwd.z * busFwd.z > 0.5f;
    if (ahead && sameWay && std::hypot(to.x, to.z) < 40) ++count_;
  });
  // Replacing the whole list drops followers that are gone. The stored pointers serve as keys only
  // and are not followed.
  paused_.swap(now);
}

int levelReport(World& world, std::vector<std::string> scenes, std::ostream& out) {
  if (scenes.empty()) scenes.assign(std::begin(kPlayScenes), std::end(kPlayScenes));
  std::vector<LevelRow> rows;
  char line[160];
  std::snprintf(line, sizeof line, "%-10s %5s %8s %11s %8s %8s %8s %12s\n", "scene", "level",
                "route m", "autopilot s", "limit s", "slack s", "sharing", "stop-and-go");
  out << line;
  bool allCompleted = true;
  for (const std::string& scene : scenes) {
    for (int level = 1; level <= kLevels; ++level) {
      // The number goes in before the load because the figures below are read right after it,
      // before a frame has run.
      if (int32_t* p = World::processInt("levelnum")) *p = level;
      try {
        world.loadSceneNow(scene);
      } catch (const SceneError& e) {
        // Brings out what is already printed before the message appears on stderr.
        out.flush();
        std::fprintf(stderr, "kerbside: %s\n", e.what());
        return 2;
      }
      LevelRow row;
      row.scene = scene;
      row.level = level;
      routeLine(world, &row.routeLength);
      row.timeLimit = timeLimit(world);
      row.sharing = static_cast<int>(sharingTraffic(world).size());
      Autopilot pilot(world);
      StopAndGoCounter stops(world);
      const double dt = 1.0 / 60;
      // At most 54000 frames, 900 s of game time. A level still running then keeps driveTime at -1
      // and is printed as failed, like one that ends in any outcome but Completed.
      for (long f = 0; f < std::lround(900 / dt); ++f) {
        pilot.update();
        world.frame(dt);
        stops.update();
        Autopilot::Outcome o = pilot.outcome();
        if (o == Autopilot::Outcome::Running) continue;
        if (o == Autopilot::Outcome::Completed) row.driveTime = world.clock() - pilot.startedAt();
        break;
      }
      row.stopAndGo = stops.count();
      allCompleted = allCompleted && row.driveTime >= 0;
      char drive[32], slack[32];
      if (row.driveTime >= 0) {
        std::snprintf(drive, sizeof drive, "%.1f", row.driveTime);
        // Negative when the autopilot is slower than the countdown: a limit of 177 and a drive of
        // 190.5 give -13.5.
        std::snprintf(slack, sizeof slack, "%.1f", row.timeLimit - row.driveTime);
      } else {
        std::snprintf(drive, sizeof drive, "failed");
        std::snprintf(slack, sizeof slack, "-");
      }
      std::snprintf(line, sizeof line, "%-10s %5d %8.0f %11s %8.0f %8s %8d %12d\n", scene.c_str(),
                    level, row.routeLength, drive, row.timeLimit, slack, row.sharing,
                    row.stopAndGo);
      // Flushed row by row, since simulating one level can take a while.
      out << line << std::flush;
      rows.push_back(row);
    }
  }
  int sharing = 0, stopAndGo = 0;
  for (const LevelRow& r : rows) {
    // Adds a bool, so this counts levels with sharing traffic, not cars.
    sharing += r.sharing > 0;
    stopAndGo += r.stopAndGo > 0;
  }
  out << "levels: " << rows.size() << ", sharing traffic: " << sharing
      << ", with a stop-and-go: " << stopAndGo << std::endl;
  return allCompleted ? 0 : 1;
}

}  // namespace kb
