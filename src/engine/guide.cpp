#include "engine/guide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "engine/route.h"
#include "engine/world.h"
#include "platform/reflect.h"

namespace kb {

void Guide::reflect(Reflect& r) {
  r.field("tags", tags);
  r.field("arrow", arrow);
  r.field("label", label);
}

namespace {

constexpr float kDeg = 180.0f / 3.14159265f;
constexpr float kOffRoute = 25;      // m from the route before the bus counts as off it
constexpr float kStopReach = 15;     // m a stop may lie beside the route and still be on it
constexpr float kBehind = 8;         // m a stop may lie behind the bus (it is standing in it)
constexpr float kBearingAhead = 20;  // m along the route to the point the bearing aims at
constexpr float kAheadLength = 150;  // m of route handed to the renderer
constexpr size_t kNearWindow = 40;   // segments searched either side of the last place

float flatDistance(const Vec3& a, const Vec3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// A stop still counts while it is in the scene and its volume can still act.
bool serviceable(const GameObject& o) {
  if (o.destroyed()) return false;
  const BoxCollider* c = o.get<BoxCollider>();
  return !c || c->enabled();
}

void setRoute(Guide& g, const Route* route) {
  g.routePoints = route ? route->worldPoints() : std::vector<Vec3>{};
  g.routeAlong.clear();
  for (size_t i = 0; i < g.routePoints.size(); ++i)
    g.routeAlong.push_back(
        i ? g.routeAlong.back() + flatDistance(g.routePoints[i], g.routePoints[i - 1]) : 0);
  // Each segment within a circle round its middle; a small pad covers rounding.
  g.segmentMiddle.clear();
  g.segmentHalf.clear();
  g.routeReach = 0;
  for (size_t i = 0; i + 1 < g.routePoints.size(); ++i) {
    const Vec3& a = g.routePoints[i];
    const Vec3& b = g.routePoints[i + 1];
    double mx = 0.5 * (static_cast<double>(a.x) + b.x), mz = 0.5 * (static_cast<double>(a.z) + b.z);
    double half = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.z) - a.z) / 2;
    g.segmentMiddle.emplace_back(mx, mz);
    g.segmentHalf.push_back(half * (1 + 1e-6) + 1e-4);
  }
  g.blockMiddle.clear();
  g.blockReach.clear();
  for (size_t b = 0; b < g.segmentHalf.size(); b += kGuideBlock) {
    size_t e = std::min(b + kGuideBlock, g.segmentHalf.size());
    double x0 = g.segmentMiddle[b].first, x1 = x0, z0 = g.segmentMiddle[b].second, z1 = z0;
    for (size_t i = b; i < e; ++i) {
      x0 = std::min(x0, g.segmentMiddle[i].first);
      x1 = std::max(x1, g.segmentMiddle[i].first);
      z0 = std::min(z0, g.segmentMiddle[i].second);
      z1 = std::max(z1, g.segmentMiddle[i].second);
    }
    double cx = 0.5 * (x0 + x1), cz = 0.5 * (z0 + z1), reach = 0;
    for (size_t i = b; i < e; ++i)
      reach = std::max(reach,
                       std::hypot(g.segmentMiddle[i].first - cx, g.segmentMiddle[i].second - cz) +
                           g.segmentHalf[i]);
    g.blockMiddle.emplace_back(cx, cz);
    // The pad is far beyond the rounding of either test, so a run is passed over only when
    // each of its segments would be.
    g.blockReach.push_back(reach * (1 + 1e-6) + 1e-3);
  }
  for (const Vec3& p : g.routePoints)
    g.routeReach = std::max(
        {g.routeReach, static_cast<double>(std::fabs(p.x)), static_cast<double>(std::fabs(p.z))});
  g.routeObject = route ? route->gameObject().id() : ObjectId{};
  g.routePlaced = false;
  g.routeSegment = 0;
  g.placed.assign(g.candidates.size(), {});
}

// The objects of the active tree with one of the guide's tags, in the order of a search from
// the last root down (the first of equally near stops wins), and the first active route.
void findCandidates(World& world, Guide& g) {
  g.candidates.clear();
  const Route* route = firstActiveRoute(world, true);
  std::vector<GameObject*> stack(world.roots().begin(), world.roots().end());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (!o->activeSelf() || o->destroyed()) continue;
    if (!o->tag().empty())
      for (const std::string& t : g.tags)
        if (o->tag() == t) {
          g.candidates.push_back(o->id());
          break;
        }
    for (GameObject* c : o->children()) stack.push_back(c);
  }
  // A route's points are level data: read again only when another route became the active one.
  ObjectId id = route ? route->gameObject().id() : ObjectId{};
  g.placed.assign(g.candidates.size(), {});
  if (!(id == g.routeObject) || (route && g.routePoints.empty())) setRoute(g, route);
  g.candidatesAt = GameObject::hierarchyEpoch();
}

// Where a point lies on the route: distance along it, distance off it, and the segment.
struct OnRoute {
  float along = 0;
  float off = 0;
  size_t segment = 0;
};

// The nearest point of segment i (from point i to i + 1) to p on the flat: how far along it
// (0..1), and the offset from p to it.
struct Nearest {
  float t, ox, oz;
  double square() const { return static_cast<double>(ox) * ox + static_cast<double>(oz) * oz; }
};
Nearest nearestOn(const Guide& g, size_t i, const Vec3& p) {
  const Vec3& a = g.routePoints[i];
  const Vec3& b = g.routePoints[i + 1];
  float dx = b.x - a.x, dz = b.z - a.z;
  float len2 = dx * dx + dz * dz;
  float t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / len2, 0.0f, 1.0f) : 0;
  return {t, a.x + dx * t - p.x, a.z + dz * t - p.z};
}

// The first segment in [from, to) at the least distance from p, by hypot as computed here.
// Searched from `seed` out: a segment is worked out only when the circle round it comes as
// near p as the seed does, give or take far more than rounding.
OnRoute project(const Guide& g, const Vec3& p, size_t from, size_t to, size_t seed = 0) {
  OnRoute best{0, -1, 0};
  size_t end = std::min(to, g.routePoints.size() > 0 ? g.routePoints.size() - 1 : 0);
  if (from >= end) return best;
  seed = std::clamp(seed, from, end - 1);
  Nearest first = nearestOn(g, seed, p);
  double near = std::hypot(first.ox, first.oz);
  double slack = (g.routeReach + std::fabs(p.x) + std::fabs(p.z) + near) * 1e-6 + 1e-4;
  bool prune = std::isfinite(near) && std::isfinite(slack);
  for (size_t i = from; i < end; ++i) {
    if (prune && i % kGuideBlock == 0 && i + kGuideBlock <= end) {
      const auto& m = g.blockMiddle[i / kGuideBlock];
      double mx = m.first - p.x, mz = m.second - p.z;
      double reach = near + slack + g.blockReach[i / kGuideBlock];
      if (mx * mx + mz * mz > reach * reach) {
        i += kGuideBlock - 1;
        continue;
      }
    }
    if (prune) {
      double mx = g.segmentMiddle[i].first - p.x, mz = g.segmentMiddle[i].second - p.z;
      double reach = near + slack + g.segmentHalf[i];
      if (mx * mx + mz * mz > reach * reach) continue;
    }
    Nearest n = nearestOn(g, i, p);
    float off = std::hypot(n.ox, n.oz);
    if (best.off < 0 || off < best.off) {
      best.off = off;
      best.segment = i;
      best.along = g.routeAlong[i] + n.t * (g.routeAlong[i + 1] - g.routeAlong[i]);
    }
  }
  return best;
}

OnRoute projectAnywhere(const Guide& g, const Vec3& p, size_t seed = 0) {
  return project(g, p, 0, g.routePoints.size(), seed);
}

// A stop on the route, searched again only when it stands anywhere else than last time (the
// same bits give the same answer).
OnRoute placeStop(const Guide& g, Guide::Placed& seen, const Vec3& at) {
  if (!seen.known || std::memcmp(&seen.at, &at, sizeof(Vec3)) != 0) {
    OnRoute on = projectAnywhere(g, at);
    seen = {true, at, on.along, on.off};
  }
  return {seen.along, seen.off, 0};
}

// The route's point at distance s along it (clamped to its ends), from segment `hint` on.
Vec3 pointAt(const Guide& g, float s, size_t hint = 0) {
  const auto& pts = g.routePoints;
  const auto& along = g.routeAlong;
  if (s <= 0) return pts.front();
  if (s >= along.back()) return pts.back();
  size_t i = std::min(hint, pts.size() - 2);
  while (i > 0 && along[i] > s) --i;
  while (i + 2 < pts.size() && along[i + 1] < s) ++i;
  float len = along[i + 1] - along[i];
  float t = len > 0 ? (s - along[i]) / len : 0;
  return pts[i] + (pts[i + 1] - pts[i]) * t;
}

// The bus on the route: near where it was last frame, else anywhere (a new route, a reset
// bus, or a way back onto another stretch of it).
OnRoute placeBus(Guide& g, const Vec3& here) {
  OnRoute on{0, -1, 0};
  if (g.routePlaced) {
    size_t from = g.routeSegment > kNearWindow ? g.routeSegment - kNearWindow : 0;
    on = project(g, here, from, g.routeSegment + kNearWindow, g.routeSegment);
  }
  if (on.off < 0 || on.off > kOffRoute) on = projectAnywhere(g, here, g.routeSegment);
  g.routeSegment = on.segment;
  g.routePlaced = true;
  return on;
}

}  // namespace

void updateGuide(World& world, Guide& g) {
  GameObject& bus = g.gameObject();
  if (!g.enabled() || !bus.activeInHierarchy()) return;
  // The walk over the whole tree is redone only when activity, tags or the tree changed.
  if (g.candidatesAt != GameObject::hierarchyEpoch()) findCandidates(world, g);
  if (!g.routePoints.empty() && !world.resolve(g.routeObject)) setRoute(g, nullptr);
  const bool hasRoute = g.routePoints.size() >= 2;
  Vec3 here = bus.transform().position();
  OnRoute busOn = hasRoute ? placeBus(g, here) : OnRoute{};

  // The next stop: the first still to serve ahead along the route; without a route, or with
  // none left on it, the nearest in a straight line.
  GameObject* best = nullptr;
  float bestDist = 0, bestAlong = 0;
  Vec3 bestAt, nearestAt;
  GameObject* nearest = nullptr;
  float nearestDist = 0;
  for (size_t c = 0; c < g.candidates.size(); ++c) {
    GameObject* o = world.resolve(g.candidates[c]);
    if (!o || !serviceable(*o)) continue;
    Vec3 at = o->transform().position();
    float dist = flatDistance(at, here);
    if (!nearest || dist < nearestDist) {
      nearest = o;
      nearestDist = dist;
      nearestAt = at;
    }
    if (!hasRoute) continue;
    OnRoute stopOn = placeStop(g, g.placed[c], at);
    if (stopOn.off > kStopReach || stopOn.along < busOn.along - kBehind) continue;
    if (!best || stopOn.along < bestAlong) {
      best = o;
      bestDist = dist;
      bestAlong = stopOn.along;
      bestAt = at;
    }
  }
  bool alongRoute = best != nullptr;
  if (!best) {
    best = nearest;
    bestDist = nearestDist;
    bestAt = nearestAt;
  }
  g.next = best ? best->id() : ObjectId{};
  g.distance = best ? bestDist : -1;
  g.stopPosition = best ? bestAt : Vec3{};
  g.routeDistance = alongRoute ? std::max(0.0f, bestAlong - busOn.along) : -1;
  g.offRoute = hasRoute && busOn.off > kOffRoute;

  // The way ahead: a point a little along the route (the stop itself once it is nearer), seen
  // from the bus, so the bearing turns with the road and leads back to it from off the road.
  g.ahead.clear();
  Vec3 aim = g.stopPosition;
  if (hasRoute) {
    float end = std::min(busOn.along + kAheadLength, g.routeAlong.back());
    g.ahead.push_back(pointAt(g, busOn.along, busOn.segment));
    size_t i = busOn.segment + 1;
    for (; i < g.routePoints.size() && g.routeAlong[i] < end; ++i)
      g.ahead.push_back(g.routePoints[i]);
    // The walk from the bus's segment would pass every point just pushed: it starts after them.
    if (end > busOn.along) g.ahead.push_back(pointAt(g, end, i - 1));
    float s = busOn.along + kBearingAhead;
    if (!alongRoute || s < bestAlong) aim = pointAt(g, s, busOn.segment);
  }
  if (best || hasRoute) {
    Vec3 f = bus.transform().forward();
    float heading = std::atan2(f.x, f.z);
    float way = std::atan2(aim.x - here.x, aim.z - here.z);
    g.bearing =
        flatDistance(aim, here) > 0.01f ? std::remainder(way - heading, 6.2831853f) * kDeg : 0;
  } else {
    g.bearing = 0;
  }

  if (GameObject* a = g.arrow.get()) {
    a->SetActive(best != nullptr);
    if (best) {
      Vec3 d = bestAt - a->transform().position();
      a->transform().setEulerAngles({0, std::atan2(d.x, d.z) * kDeg, 0});
    }
  }
  if (Text* t = g.label.get()) {
    float shown = g.routeDistance >= 0 ? g.routeDistance : bestDist;
    // "%.0f" prints the whole number the distance rounds to, as nearbyint() rounds it (the sign
    // of a zero included): formatted again only when that moved.
    double whole = std::nearbyint(static_cast<double>(shown));
    bool same = g.labelShown && std::isfinite(whole) && whole == g.labelFor &&
                std::signbit(whole) == std::signbit(g.labelFor);
    if (!best) {
      g.labelShown = false;
      g.labelText.clear();
    } else if (!same) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.0f m", static_cast<double>(shown));
      g.labelText = buf;
      g.labelFor = whole;
      g.labelShown = true;
    }
    if (t->text != g.labelText) t->text = g.labelText;
  }
}

void updateGuides(World& world) {
  for (size_t i = 0; i < world.guides.size(); ++i) updateGuide(world, *world.guides[i]);
}

}  // namespace kb
