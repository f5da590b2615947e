// Path followers: objects move at constant speed along centripetal Catmull-Rom splines
// through the points of their active path, once per frame after the behaviours.
#include "engine/paths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/engine_access.h"
#include "engine/world.h"
#include "platform/pathfollower.h"

namespace kb {

namespace {

constexpr int kSamples = 16;  // arc-length table entries per segment

GameObject* activePath(PathFollower& f) {
  for (auto& r : f.paths.items)
    if (GameObject* p = r.get())
      if (p->activeInHierarchy() && !p->destroyed()) return p;
  return nullptr;
}

Vec3 mul(const Vec3& a, const Vec3& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// Distances along a path, travelled one way, from its first point in that direction to the
// start of each piece (indexed by the piece's first point).
struct PathRun {
  int direction = 0;
  bool loop = false;
  std::vector<float> startOf;  // by point index
  float total = 0;
};

// A path's own points (its children's world positions) and its runs, kept while the tree keeps
// its shape and no transform on the path, above it or of its points changed: most paths
// never move. Whether one did is read off the change notices, which name every object whose
// pose changed, so a frame costs one look per notice rather than a walk over every point; and
// while no watched transform changed at all, not even that.
struct PathData {
  ObjectId path;
  bool stale = false;
  // Never the same for two makings of the points, of this path or any other: what was worked
  // out from points of one generation holds for every look at that generation. 0: not made.
  uint64_t generation = 0;
  std::vector<Vec3> pts;
  std::vector<PathRun> runs;
};
struct PathCache {
  uint64_t epoch = 0;    // GameObject::structureEpoch() the entries were made in
  uint64_t emptied = 0;  // times every entry was dropped
  uint64_t seen = 0;     // change notices read so far
  uint64_t changes = 0;  // EngineAccess::watchedChanges() when they were read
  uint64_t generations = 0;
  // Entries never move in the map: the watchers and the followers point at them.
  std::unordered_map<const GameObject*, PathData> paths;
  // The paths each object's notice makes stale: the path itself, those above it, its points.
  std::unordered_map<uintptr_t, std::vector<PathData*>> watchers;

  // Reads the notices since the last look; a change to the tree's shape drops every entry.
  void sync() {
    uint64_t now = EngineAccess::noticeCount();
    if (epoch != GameObject::structureEpoch()) {
      paths.clear();
      watchers.clear();
      ++emptied;
      epoch = GameObject::structureEpoch();
    } else if (changes == EngineAccess::watchedChanges()) {
      // No object a path watches has changed: the notices name only others.
    } else if (now - seen > EngineAccess::noticeRoom()) {
      for (auto& [path, d] : paths) d.stale = true;  // some notices were overwritten unread
    } else {
      for (uint64_t i = seen; i < now; ++i) {
        auto it = watchers.find(EngineAccess::noticed(i));
        if (it != watchers.end())
          for (PathData* d : it->second) d->stale = true;
      }
    }
    seen = now;
    changes = EngineAccess::watchedChanges();
  }
  void watch(const GameObject* o, PathData* d) {
    EngineAccess::watch(o->transform());
    watchers[reinterpret_cast<uintptr_t>(o)].push_back(d);
  }
};
PathCache& pathCache() {
  static PathCache c;
  return c;
}

// Where a follower found its path's entry, good while the cache has not been emptied since.
struct PathLookup {
  const GameObject* path = nullptr;
  uint64_t emptied = 0;
  PathData* data = nullptr;
};

PathData& pathData(GameObject* path, PathLookup* known = nullptr) {
  PathCache& cache = pathCache();
  cache.sync();
  PathData* c;
  if (known && known->data && known->path == path && known->emptied == cache.emptied) {
    c = known->data;
  } else {
    auto [it, added] = cache.paths.try_emplace(path);
    c = &it->second;
    if (added) {
      for (const GameObject* o = path; o; o = o->parent()) cache.watch(o, c);
      for (const GameObject* ch : path->children()) cache.watch(ch, c);
    }
    if (known) *known = {path, cache.emptied, c};
  }
  if (c->generation != 0 && !c->stale && c->path == path->id()) return *c;
  c->path = path->id();
  c->stale = false;
  c->generation = ++cache.generations;
  c->runs.clear();
  c->pts.clear();
  // The path's own pose once, rather than again for every point.
  const Transform& t = path->transform();
  Vec3 origin = t.position(), scale{1, 1, 1};
  Quat rot = t.rotation();
  for (const GameObject* o = path; o; o = o->parent())
    scale = mul(scale, o->transform().localScale());
  for (GameObject* ch : path->children())
    if (!ch->destroyed())
      c->pts.push_back(origin + rot.rotate(mul(scale, ch->transform().localPosition())));
  return *c;
}

bool loops(const PathFollower& f, size_t n) {
  return f.loop && n >= 2;
}

// Index i on the path, wrapped when the path loops; -1 past an end otherwise.
int wrap(const PathFollower& f, int i, size_t n) {
  int count = static_cast<int>(n);
  if (loops(f, n)) return ((i % count) + count) % count;
  return i >= 0 && i < count ? i : -1;
}

using Controls = std::array<Vec3, 4>;

// The four points that shape the piece of spline from point `from` to point `to`.
Controls controls(const PathFollower& f, const std::vector<Vec3>& pts, int from, int to, int dir) {
  size_t n = pts.size();
  Controls p;
  p[1] = pts[static_cast<size_t>(from)];
  p[2] = pts[static_cast<size_t>(to)];
  int before = wrap(f, from - dir, n), after = wrap(f, to + dir, n);
  // Past an end, a mirrored point keeps the curve straight into the end point.
  p[0] = before >= 0 ? pts[static_cast<size_t>(before)] : p[1] * 2 - p[2];
  p[3] = after >= 0 ? pts[static_cast<size_t>(after)] : p[2] * 2 - p[1];
  return p;
}

// One piece of the spline, between its middle two control points, with arc lengths.
class Segment {
 public:
  Segment() = default;
  explicit Segment(const Controls& p) : p_(p) {
    // Centripetal knots: no cusps or loops where points are spaced unevenly.
    t_[0] = 0;
    for (int i = 1; i < 4; ++i)
      t_[i] = t_[i - 1] + std::max(std::sqrt((p_[i] - p_[i - 1]).length()), 1e-3f);
    length_[0] = 0;
    Vec3 prev = p_[1];
    for (int i = 1; i <= kSamples; ++i) {
      Vec3 q = at(static_cast<float>(i) / kSamples);
      length_[static_cast<size_t>(i)] = length_[static_cast<size_t>(i - 1)] + (q - prev).length();
      prev = q;
    }
  }
  const Controls& controls() const { return p_; }

  float length() const { return length_[kSamples]; }

  Vec3 at(float u) const {
    if (u <= 0) return p_[1];
    if (u >= 1) return p_[2];
    float t = t_[1] + u * (t_[2] - t_[1]);
    auto lerp = [t](const Vec3& a, const Vec3& b, float ta, float tb) {
      return a * ((tb - t) / (tb - ta)) + b * ((t - ta) / (tb - ta));
    };
    Vec3 a1 = lerp(p_[0], p_[1], t_[0], t_[1]);
    Vec3 a2 = lerp(p_[1], p_[2], t_[1], t_[2]);
    Vec3 a3 = lerp(p_[2], p_[3], t_[2], t_[3]);
    Vec3 b1 = lerp(a1, a2, t_[0], t_[2]);
    Vec3 b2 = lerp(a2, a3, t_[1], t_[3]);
    return lerp(b1, b2, t_[1], t_[2]);
  }

  float distanceAt(float u) const {
    float x = std::clamp(u, 0.0f, 1.0f) * kSamples;
    int i = std::min(static_cast<int>(x), kSamples - 1);
    float a = length_[static_cast<size_t>(i)], b = length_[static_cast<size_t>(i + 1)];
    return a + (b - a) * (x - static_cast<float>(i));
  }

  float paramAt(float distance) const {
    auto it = std::upper_bound(length_.begin(), length_.end(), distance);
    int i = std::clamp(static_cast<int>(it - length_.begin()) - 1, 0, kSamples - 1);
    float a = length_[static_cast<size_t>(i)], b = length_[static_cast<size_t>(i + 1)];
    float frac = b > a ? (distance - a) / (b - a) : 0;
    return (static_cast<float>(i) + std::clamp(frac, 0.0f, 1.0f)) / kSamples;
  }

 private:
  Controls p_;
  std::array<float, 4> t_;
  std::array<float, kSamples + 1> length_;
};

}  // namespace

// The engine's keepings for one follower: where its path's entry is, and its current piece of
// spline with what it was made from.
struct PathFollowerKeep {
  PathLookup path;
  Segment segment;
  bool made = false;
  // The generation of the points the piece was last asked for with, and the piece's place on
  // them; generation 0 stands for points made for one look (moving ends), which are compared.
  uint64_t generation = 0;
  int from = 0, to = 0, direction = 0;
  bool loop = false;

  static PathFollowerKeep& of(PathFollower& f) {
    if (!f.keep_) f.keep_ = std::make_unique<PathFollowerKeep>();
    return *f.keep_;
  }
};

PathFollower::PathFollower() = default;
PathFollower::~PathFollower() = default;

namespace {

// The points of a path: its own, with the optional moving ends (startAt is point 0, endAt the
// last point). `generation` is their PathData's, or 0 for points made for this look.
const std::vector<Vec3>& points(PathFollower& f, GameObject* path, uint64_t* generation = nullptr) {
  GameObject* s = f.startAt.get();
  GameObject* e = f.endAt.get();
  const PathData& d = pathData(path, &PathFollowerKeep::of(f).path);
  if (generation) *generation = s || e ? 0 : d.generation;
  const std::vector<Vec3>& own = d.pts;
  if (!s && !e) return own;
  static std::vector<Vec3> pts;  // one follower at a time, on the one game thread
  pts.clear();
  if (s) pts.push_back(s->transform().position());
  pts.insert(pts.end(), own.begin(), own.end());
  if (e) pts.push_back(e->transform().position());
  return pts;
}

// The follower's piece of spline from point `from` to point `to` of `pts`: rebuilt only when
// one of its control points moves. Points of one generation never change, so the place last
// asked for on them has the controls it had, without making them again.
const Segment& segmentFor(PathFollower& f, const std::vector<Vec3>& pts, uint64_t generation,
                          int from, int to) {
  PathFollowerKeep& k = PathFollowerKeep::of(f);
  if (k.made && generation != 0 && k.generation == generation && k.from == from && k.to == to &&
      k.direction == f.direction && k.loop == f.loop)
    return k.segment;
  Controls p = controls(f, pts, from, to, f.direction);
  if (!k.made || !(k.segment.controls() == p)) {
    k.segment = Segment(p);
    k.made = true;
  }
  k.generation = generation;
  k.from = from;
  k.to = to;
  k.direction = f.direction;
  k.loop = f.loop;
  return k.segment;
}

// Turns a follower that faces its way to the way it moved since `from`, and starts the next
// stretch there. Called before each path event as well as at the end of the frame's move: a
// heading an event's handler sets stands unless the follower moves on after it.
void face(PathFollower& f, Vec3& from) {
  Transform& t = f.gameObject().transform();
  Vec3 now = t.position();
  Vec3 moved = now - from;
  if (f.faceDirection && moved.x * moved.x + moved.z * moved.z > 1e-10f) {
    float yaw = std::atan2(moved.x, moved.z) * 180.0f / 3.14159265f;
    t.setEulerAngles({0, yaw, 0});  // its own turn leaves where it stands as it was
  }
  from = now;
}

// A handler that moves the object moves it elsewhere, not along the way: only what the
// follower moves after the event turns it.
void fire(World& world, PathFollower& f, int point, Vec3& turnedFrom) {
  face(f, turnedFrom);
  for (auto& ev : f.events)
    if (ev.point == point) world.runBindings(ev.bindings, &f.gameObject());
  turnedFrom = f.gameObject().transform().position();
}

void begin(PathFollower& f) {
  f.startedSinceEnable = true;
  f.activePath = activePath(f);
  f.running = false;
  f.paused = false;
  f.pauseLeft = 0;
  if (!f.activePath) return;
  const std::vector<Vec3>& pts = points(f, f.activePath);
  if (pts.empty()) return;
  int last = static_cast<int>(pts.size()) - 1;
  int start = std::clamp(static_cast<int>(f.startPoint), 0, last);
  f.direction = f.backwards ? -1 : 1;
  f.running = true;
  f.along = 0;
  if (f.moveToPath) {
    f.approaching = true;
    f.target = start;
  } else {
    f.approaching = false;
    f.gameObject().transform().setPosition(pts[static_cast<size_t>(start)]);
    f.target = start + f.direction;
    if (loops(f, pts.size())) f.target = wrap(f, f.target, pts.size());
  }
}

// Moves along the path by `budget` metres; false once the run has ended or been stopped.
// `turnedFrom` is where the object was when it last turned to its way.
bool advance(World& world, PathFollower& f, float budget, Vec3& turnedFrom) {
  GameObject& o = f.gameObject();
  // A loop of points that all coincide would never use up the budget.
  for (int guard = 0; budget > 0 && guard < 1000; ++guard) {
    if (!f.activePath || f.activePath->destroyed()) {
      f.running = false;
      return false;
    }
    uint64_t generation = 0;
    const std::vector<Vec3>& pts = points(f, f.activePath, &generation);
    size_t n = pts.size();
    int last = static_cast<int>(n) - 1;
    if (f.target < 0 || f.target > last) {
      f.running = false;
      fire(world, f, -1, turnedFrom);
      return false;
    }
    Vec3 goal = pts[static_cast<size_t>(f.target)];
    float remaining;
    const Segment* seg = nullptr;
    if (f.approaching) {
      remaining = (goal - o.transform().position()).length();
    } else {
      int from = wrap(f, f.target - f.direction, n);
      if (from < 0) from = f.target;
      seg = &segmentFor(f, pts, generation, from, f.target);
      remaining = seg->length() - seg->distanceAt(f.along);
    }
    if (remaining > budget) {
      if (seg) {
        f.along = seg->paramAt(seg->distanceAt(f.along) + budget);
        o.transform().setPosition(seg->at(f.along));
      } else {
        Vec3 p = o.transform().position();
        o.transform().setPosition(p + (goal - p) * (budget / remaining));
      }
      return true;
    }
    budget -= remaining;
    o.transform().setPosition(goal);
    int reached = f.target;
    f.approaching = false;
    f.along = 0;
    f.target = reached + f.direction;
    if (loops(f, n)) f.target = wrap(f, f.target, n);
    fire(world, f, reached, turnedFrom);
    if (!f.enabled() || !f.running || f.paused) return false;  // an event may stop it
  }
  return true;
}

// ---- keeping distance ------------------------------------------------------------------------
// Traffic on one path queues: a car whose way ahead along the path, going the same way, holds
// another car slows over the last few metres and stops a gap behind it, and moves up as it
// moves off. It never pauses the follower: the game's own pause and resume stand apart.

constexpr float kQueueGap = 2.0f;   // m from a stopped car's front to the back of the one ahead
constexpr float kQueueEase = 8.0f;  // m of room over which a car slows from its speed to a stop

using RunKey = std::tuple<const GameObject*, int, bool>;  // path, direction, looping

// The follower's run along its path's own points (it has no moving ends).
const PathRun& runOf(PathFollower& f, GameObject* path) {
  PathData& d = pathData(path, &PathFollowerKeep::of(f).path);
  for (const PathRun& r : d.runs)
    if (r.direction == f.direction && r.loop == f.loop) return r;
  const std::vector<Vec3>& pts = d.pts;
  PathRun& r = d.runs.emplace_back();
  r.direction = f.direction;
  r.loop = f.loop;
  size_t n = pts.size();
  r.startOf.assign(n, 0);
  r.total = 0;
  int count = static_cast<int>(n);
  for (int step = 0; step < count; ++step) {
    int from = f.direction > 0 ? step : count - 1 - step;
    r.startOf[static_cast<size_t>(from)] = r.total;
    int to = wrap(f, from + f.direction, n);
    if (to < 0) break;
    r.total += Segment(controls(f, pts, from, to, f.direction)).length();
  }
  return r;
}

// Half the length of what the follower carries: its own solid box, along its way.
float halfLength(const GameObject& o) {
  for (int n = 0; const BoxCollider* b = o.get<BoxCollider>(n); ++n)
    if (!b->isTrigger) {
      Vec3 scale{1, 1, 1};
      for (const GameObject* x = &o; x; x = x->parent())
        scale = mul(scale, x->transform().localScale());
      return 0.5f * std::fabs(b->size.z * scale.z);
    }
  return 0;
}

struct Place {
  PathFollower* f;
  RunKey key;
  float at;     // m along the run
  float total;  // m round the run, for wrapping on a loop
  float half;
};

// Where a traffic car stands along its run, if it is on its path now.
bool placeOf(PathFollower& f, Place& out) {
  if (!f.running || f.role != std::string_view("traffic") || f.approaching || f.startAt.get() ||
      f.endAt.get())
    return false;
  GameObject& o = f.gameObject();
  if (!o.activeInHierarchy() || o.destroyed() || !f.activePath || f.activePath->destroyed())
    return false;
  uint64_t generation = 0;
  const std::vector<Vec3>& pts = points(f, f.activePath, &generation);
  size_t n = pts.size();
  if (n < 2 || f.target < 0 || f.target >= static_cast<int>(n)) return false;
  int from = wrap(f, f.target - f.direction, n);
  if (from < 0) return false;
  const PathRun& run = runOf(f, f.activePath);
  const Segment& seg = segmentFor(f, pts, generation, from, f.target);
  out = {&f, RunKey{f.activePath, f.direction, f.loop},
         run.startOf[static_cast<size_t>(from)] + seg.distanceAt(f.along), run.total,
         halfLength(o)};
  return true;
}

// Sets the metres each traffic car may still move before it closes up on the car ahead of it
// on its path, for this pass; cars with nobody ahead get none.
void roomAhead(World& world, uint64_t pass) {
  static std::vector<Place> places;
  places.clear();
  for (PathFollower* f : world.followers) {
    Place p;
    if (placeOf(*f, p)) places.push_back(p);
  }
  if (places.size() < 2) return;
  std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
    return a.key < b.key || (a.key == b.key && a.at < b.at);
  });
  for (size_t i = 0; i < places.size();) {
    size_t end = i;
    while (end < places.size() && places[end].key == places[i].key) ++end;
    bool loop = std::get<2>(places[i].key);
    for (size_t k = i; k < end; ++k) {
      const Place& me = places[k];
      const Place* ahead = nullptr;
      float at = 0;
      if (k + 1 < end) {
        ahead = &places[k + 1];
        at = ahead->at;
      } else if (loop && end - i > 1) {
        ahead = &places[i];
        at = ahead->at + me.total;
      }
      if (ahead) EngineAccess::setRoom(*me.f, pass, at - me.at - me.half - ahead->half - kQueueGap);
    }
    i = end;
  }
}

void move(World& world, PathFollower& f, float dt, const float* room) {
  GameObject& o = f.gameObject();
  if (!f.enabled()) {
    f.startedSinceEnable = false;
    return;
  }
  // An object taken out of the scene and brought back keeps its run: only enabling the
  // follower again starts a new one (a walker shown again after its walk stays put).
  if (!o.activeInHierarchy() || o.destroyed()) return;
  // Starts once per enabling, also when start-on-enable is switched on while enabled.
  if (!f.startedSinceEnable && f.startOnEnable) begin(f);
  if (!f.running) return;
  if (f.paused) {
    if (f.pauseLeft > 0) {
      f.pauseLeft -= dt;
      if (f.pauseLeft <= 0) f.paused = false;
    }
    if (f.paused) return;
  }
  float budget = f.speed * dt;
  // Closing up, at the speed that brakes evenly to a stop in the room left.
  if (room)
    budget = std::min(budget * std::sqrt(std::clamp(*room / kQueueEase, 0.0f, 1.0f)), *room);
  if (budget <= 0) return;
  Vec3 turnedFrom = o.transform().position();
  advance(world, f, budget, turnedFrom);
  face(f, turnedFrom);
}

}  // namespace

void updatePathFollower(World& world, PathFollower& f, float dt) {
  move(world, f, dt, nullptr);
}

void updatePathFollowers(World& world) {
  float dt = world.deltaTime();
  // Room is measured where the cars stood at the frame's start: one moving up behind another
  // that moves on in the same frame waits a frame, never closes in on where it was.
  static uint64_t passes = 0;
  const uint64_t pass = ++passes;
  roomAhead(world, pass);
  for (size_t i = 0; i < world.followers.size(); ++i) {
    PathFollower& f = *world.followers[i];
    move(world, f, dt, EngineAccess::room(f, pass));
  }
}

}  // namespace kb
