#include "engine/voice_guide.h"

#include <algorithm>
#include <cmath>

#include "engine/backends.h"
#include "engine/route.h"
#include "engine/settings.h"
#include "engine/world.h"
#include "platform/reflect.h"
#include "platform/vehicle.h"

namespace kb {

void VoiceGuide::reflect(Reflect& r) {
  r.field("nextStop", nextStop);
  r.field("turnLeft", turnLeft);
  r.field("turnRight", turnRight);
  r.field("stopHere", stopHere);
  r.field("missed", missed);
  r.field("tick", tick);
  r.field("setting", setting);
  r.field("tags", tags);
  r.field("announceAt", announceAt);
  r.field("stopHereAt", stopHereAt);
  r.field("missedAfter", missedAfter);
  r.field("turnWarn", turnWarn);
  r.field("turnAngle", turnAngle);
  r.field("tickFrom", tickFrom);
  r.field("lead", lead);
  r.field("pulseEvery", pulseEvery);
}

namespace {

enum Cue { kNext, kLeft, kRight, kHere, kMissed };
const char* const kSaid[] = {"next", "left", "right", "here", "missed"};

constexpr float kPi = 3.14159265f;
constexpr double kSettingEvery = 0.5;  // s of real time between looks at the setting
// A segment's heading bounds the way's when it is this long on the ground at least, rises less
// than this share of its length, and lies this near the origin (float rounding then moves a
// point by under a millimetre); and a bend is surely not one when the headings ahead differ by
// kTurnSlack degrees less than the bend's angle, far more than that rounding can turn a heading.
constexpr float kSoundSegment = 1;
constexpr float kSoundFlat = 0.9f;
constexpr float kSoundReach = 4096;
constexpr double kTurnSlack = 1;

uint64_t key(ObjectId id) {
  return (static_cast<uint64_t>(id.index) << 32) | id.gen;
}

Ref<SoundSource>& cueSource(VoiceGuide& g, int cue) {
  switch (cue) {
    case kNext:
      return g.nextStop;
    case kLeft:
      return g.turnLeft;
    case kRight:
      return g.turnRight;
    case kHere:
      return g.stopHere;
    default:
      return g.missed;
  }
}

// Off only when the player said so: a missing or unreadable value leaves guidance on. A key of
// the settings screen is read by its rules ("on" or "off", anything else its default).
bool settingOn(StoreBackend* store, const std::string& name) {
  if (!store || name.empty()) return true;
  if (settings::find(name)) return settings::get(store, name) != "off";
  if (auto n = store->getInt(name)) return *n != 0;
  if (auto s = store->getString(name)) {
    std::string v = *s;
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "0" || v == "off" || v == "false" || v == "no") return false;
  }
  return true;
}

float heading(const Vec3& d) {
  return std::atan2(d.x, d.z);
}
float wrapAngle(float a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

Vec3 pointAt(const VoiceGuide& g, double s) {
  const auto& p = g.points;
  if (p.empty()) return {};
  if (s <= 0) return p.front();
  size_t i =
      static_cast<size_t>(std::upper_bound(g.along.begin(), g.along.end(), s) - g.along.begin());
  if (i >= p.size()) return p.back();
  double len = g.along[i] - g.along[i - 1];
  float f = len > 0 ? static_cast<float>((s - g.along[i - 1]) / len) : 0;
  return p[i - 1] + (p[i] - p[i - 1]) * f;
}

// The heading of the way at s along the route.
float headingAt(const VoiceGuide& g, double s) {
  return heading(pointAt(g, s + 2) - pointAt(g, s - 2));
}

void measureSegments(VoiceGuide& g) {
  const auto& p = g.points;
  g.segmentHeading.assign(p.size(), 0);
  g.segment.assign(p.size(), VoiceGuide::Segment::Empty);
  g.segmentMiddle.assign(p.size(), {0, 0});
  g.segmentHalf.assign(p.size(), 0);
  g.routeReach = 0;
  for (const Vec3& v : p)
    g.routeReach = std::max(
        {g.routeReach, static_cast<double>(std::fabs(v.x)), static_cast<double>(std::fabs(v.z))});
  auto near = [](const Vec3& v) {
    return std::fabs(v.x) <= kSoundReach && std::fabs(v.z) <= kSoundReach;
  };
  for (size_t i = 1; i < p.size(); ++i) {
    Vec3 d = p[i] - p[i - 1];
    const Vec3& a = p[i - 1];
    const Vec3& b = p[i];
    g.segmentMiddle[i] = {0.5 * (static_cast<double>(a.x) + b.x),
                          0.5 * (static_cast<double>(a.z) + b.z)};
    double half = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.z) - a.z) / 2;
    g.segmentHalf[i] = half * (1 + 1e-6) + 1e-4;
    double length = g.along[i] - g.along[i - 1];
    float flat = std::hypot(d.x, d.z);
    g.segmentHeading[i] = heading(d);
    if (length == 0) continue;
    bool sound =
        flat >= kSoundSegment && flat >= kSoundFlat * length && near(p[i]) && near(p[i - 1]);
    g.segment[i] = sound ? VoiceGuide::Segment::Sound : VoiceGuide::Segment::Doubtful;
  }
}

// True when the way from s - 2 to t + 2 along the route (s < t) surely turns by less than
// `angle` degrees between the headings headingAt() gives at s and at t: each is the heading of
// a chord of the route, so it lies among the headings of the segments the chord spans. `from`
// is where the search for the segment under s - 2 begins, and is moved up to it.
bool surelyStraight(const VoiceGuide& g, double s, double t, float angle, size_t& from) {
  const auto& along = g.along;
  if (!(s - 2 > 0) || !(t + 2 < along.back())) return false;  // a chord could be cut short
  size_t n = along.size();
  from = std::max<size_t>(from, 1);
  // The first segment ending past s - 2: `along` never decreases.
  if (from < n && along[from] <= s - 2)
    from = static_cast<size_t>(
        std::upper_bound(along.begin() + static_cast<ptrdiff_t>(from), along.end(), s - 2) -
        along.begin());
  double lo = 0, hi = 0;
  bool any = false;
  float base = 0;
  for (size_t i = from; i < n && along[i - 1] <= t + 2; ++i) {
    if (g.segment[i] == VoiceGuide::Segment::Empty) continue;
    if (g.segment[i] == VoiceGuide::Segment::Doubtful) return false;
    if (!any) {
      base = g.segmentHeading[i];
      any = true;
      continue;
    }
    double off = wrapAngle(g.segmentHeading[i] - base);
    lo = std::min(lo, off);
    hi = std::max(hi, off);
  }
  double spread = (hi - lo) * 180 / kPi;
  return any && spread < 60 && spread < angle - kTurnSlack;
}

// Route position of the point of the route nearest p (flat), searched between from and to:
// the first segment at the least distance. With `seed` (m along the route, 0 or more) the
// segment there is measured first, and a segment whose circle lies further from p than it by
// more than the rounding of the distances cannot be the nearest and is passed over.
double project(const VoiceGuide& g, const Vec3& p, double from, double to, float* off = nullptr,
               double seed = -1) {
  double best = -1;
  float bestD = 0;
  // `along` never decreases: the segments in [from, to] are one run, found by bisection.
  size_t first =
      static_cast<size_t>(std::lower_bound(g.along.begin(), g.along.end(), from) - g.along.begin());
  first = std::max<size_t>(first, 1);
  size_t end = first;
  while (end < g.points.size() && !(g.along[end - 1] > to)) ++end;
  auto nearest = [&](size_t i, float& t) {
    Vec3 a = g.points[i - 1], b = g.points[i];
    Vec3 ab{b.x - a.x, 0, b.z - a.z}, ap{p.x - a.x, 0, p.z - a.z};
    float l2 = ab.dot(ab);
    t = l2 > 0 ? std::clamp(ap.dot(ab) / l2, 0.0f, 1.0f) : 0;
    Vec3 q = ap - ab * t;
    return q.length();
  };
  double limit = -1;  // no segment nearer than this is passed over; -1: none is
  if (seed >= 0 && first < end && g.segmentHalf.size() == g.points.size()) {
    size_t j = static_cast<size_t>(std::upper_bound(g.along.begin(), g.along.end(), seed) -
                                   g.along.begin());
    j = std::clamp(j, first, end - 1);
    float t;
    double d0 = nearest(j, t);
    double slack = (5 * g.routeReach + std::fabs(p.x) + std::fabs(p.z) + d0) * 1e-6 + 1e-4;
    if (std::isfinite(d0) && std::isfinite(slack)) limit = d0 + slack;
  }
  for (size_t i = first; i < end; ++i) {
    if (limit >= 0) {
      double mx = g.segmentMiddle[i].first - p.x, mz = g.segmentMiddle[i].second - p.z;
      double reach = limit + g.segmentHalf[i];
      if (mx * mx + mz * mz > reach * reach) continue;
    }
    float t;
    float d = nearest(i, t);
    if (best < 0 || d < bestD) {
      best = g.along[i - 1] + t * (g.along[i] - g.along[i - 1]);
      bestD = d;
    }
  }
  if (off) *off = bestD;
  return best;
}

template <class F>
void eachActive(World& world, F&& fn) {
  std::vector<GameObject*> stack(world.roots().rbegin(), world.roots().rend());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (o->destroyed() || !o->activeSelf()) continue;
    fn(*o);
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
  }
}

// The active route and the stops along it: redone only when activity or the tree changed.
void scan(World& world, VoiceGuide& g) {
  if (g.scannedAt == GameObject::hierarchyEpoch()) return;
  g.scannedAt = GameObject::hierarchyEpoch();
  Route* route = firstActiveRoute(world, false);
  std::vector<GameObject*> tagged;
  eachActive(world, [&](GameObject& o) {
    if (!o.tag().empty() && std::find(g.tags.begin(), g.tags.end(), o.tag()) != g.tags.end())
      tagged.push_back(&o);
  });
  ObjectId routeId = route ? route->gameObject().id() : ObjectId{};
  if (!(routeId == g.routeObject)) {
    g.routeObject = routeId;
    g.points = route ? route->worldPoints() : std::vector<Vec3>{};
    g.along.assign(1, 0);
    for (size_t i = 1; i < g.points.size(); ++i)
      g.along.push_back(g.along.back() + (g.points[i] - g.points[i - 1]).length());
    measureSegments(g);
    g.busAt = -1;
    g.turnSaidFor = -1e9;
    g.lastDistance = -1;
  }
  g.stops.clear();
  if (g.points.size() < 2) return;
  for (GameObject* o : tagged)
    for (int n = 0; BoxCollider* b = o->get<BoxCollider>(n); ++n) {
      if (!b->isTrigger || !b->enabled()) continue;
      Vec3 c = o->transform().position() + o->transform().rotation().rotate(b->center);
      float off = 0;
      double at = project(g, c, 0, g.along.back(), &off);
      if (at < 0 || off > 15) continue;  // not beside this route
      double reach = 0.5 * std::min(std::fabs(b->size.x), std::fabs(b->size.z));
      g.stops.push_back({o->id(), at - reach, at + reach, c});
    }
  std::sort(g.stops.begin(), g.stops.end(), [](auto& a, auto& b) { return a.at < b.at; });
}

bool serviceable(World& world, VoiceGuide::Stop& stop) {
  GameObject* o = world.resolve(stop.object);
  if (!o || o->destroyed() || !o->activeInHierarchy()) return false;
  // Any of the object's colliders may serve.
  for (int n = 0; const BoxCollider* b = o->get<BoxCollider>(n); ++n)
    if (b->isTrigger && b->enabled()) return true;
  return false;
}

void say(VoiceGuide& g, int cue, bool urgent) {
  if (urgent) {
    g.queue.clear();
    if (g.speaking >= 0)
      if (SoundSource* s = cueSource(g, g.speaking).get()) s->Stop();
    g.speaking = -1;
  }
  if (g.speaking == cue || std::find(g.queue.begin(), g.queue.end(), cue) != g.queue.end()) return;
  g.queue.push_back(cue);
}

void speak(VoiceGuide& g) {
  if (g.speaking >= 0) {
    SoundSource* s = cueSource(g, g.speaking).get();
    if (s && s->isPlaying()) return;
    g.speaking = -1;
  }
  while (!g.queue.empty()) {
    int cue = g.queue.front();
    g.queue.pop_front();
    if (SoundSource* s = cueSource(g, cue).get()) {
      s->Play();
      g.speaking = cue;
      g.said = kSaid[cue];
      return;
    }
  }
}

void silence(VoiceGuide& g) {
  g.queue.clear();
  if (g.speaking >= 0)
    if (SoundSource* s = cueSource(g, g.speaking).get()) s->Stop();
  g.speaking = -1;
  g.next = {};
  g.routeDistance = -1;
  g.tickInterval = 0;
}

void update(World& world, VoiceGuide& g) {
  GameObject& bus = g.gameObject();
  if (!g.enabled() || !bus.activeInHierarchy()) return;
  if (world.realClock() - g.settingReadAt >= kSettingEvery) {
    g.settingReadAt = world.realClock();
    bool was = g.on;
    // Read again only when the store or the setting's name changed since.
    if (!settings::unchanged(world.store(), g.settingSeen) || g.settingName != g.setting) {
      g.settingName = g.setting;
      g.settingValue = settingOn(world.store(), g.setting);
    }
    g.on = g.settingValue;
    if (was && !g.on) silence(g);
  }
  if (!g.on) return;
  const double now = world.clock();

  // The pulse: a tap on the gamepad as a stop takes hold of the bus, and again while it holds.
  const RigidBody* rb = bus.get<RigidBody>();
  bool held = rb && rb->isKinematic;
  if (held && (!g.held || now - g.lastPulse >= g.pulseEvery)) {
    if (DeviceBackend* d = world.device()) d->pulse(0.6f, 120);
    g.lastPulse = now;
  }
  g.held = held;

  scan(world, g);
  if (g.points.size() < 2) return silence(g);
  const Transform& t = bus.transform();
  const Quat rot = t.rotation();
  const VehicleController* vc = bus.get<VehicleController>();
  float front = vc ? vc->halfExtents.z : 6;
  Vec3 nose = t.position() + rot.rotate({0, 0, front});
  // The bus moves on from where it was; anywhere on the route at first or after a jump.
  double at = g.busAt < 0 ? project(g, nose, 0, g.along.back())
                          : project(g, nose, g.busAt - 40, g.busAt + 40, nullptr, g.busAt);
  float off = 0;
  if (at >= 0) project(g, nose, at - 1, at + 1, &off);
  if (at < 0 || off > 40) at = project(g, nose, 0, g.along.back());
  g.busAt = at;

  // Passing a bay that still waits is a missed stop; the next is the first bay not behind.
  const VoiceGuide::Stop* next = nullptr;
  for (VoiceGuide::Stop& s : g.stops) {
    // Once the next is found, a bay not yet passed changes nothing: its look-up is skipped.
    if (next && !(at > s.past + g.missedAfter)) continue;
    if (!serviceable(world, s)) continue;
    if (at > s.past + g.missedAfter) {
      if (!held && g.toldMissed.insert(key(s.object)).second) say(g, kMissed, true);
      continue;
    }
    if (!next) next = &s;
  }
  if (!next) {
    g.next = {};
    g.routeDistance = -1;
    g.tickInterval = 0;
    speak(g);  // a missed stop is still said
    return;
  }
  g.next = next->object;
  double d = std::max(0.0, next->at - at);
  g.routeDistance = static_cast<float>(d);
  bool same = g.lastNext == next->object;
  g.lastNext = next->object;

  if (!held) {
    if (same && g.lastDistance > g.announceAt && d <= g.announceAt &&
        g.announced.insert(key(next->object)).second)
      say(g, kNext, false);
    if (d <= g.stopHereAt && g.toldHere.insert(key(next->object)).second) say(g, kHere, true);
    // A bend before the bay: where, within turnWarn, the way has turned by turnAngle over 25 m.
    // Stretches whose segments all head alike cannot hold one and are passed over unmeasured:
    // first the whole way the search would look along, then each step of it.
    double last = -1;  // the last step's distance ahead
    for (double ahead = 5; ahead <= g.turnWarn && at + ahead < next->at; ahead += 2.5) last = ahead;
    size_t from = 0;
    bool straight = last < 0 || surelyStraight(g, at + 5, at + last + 25, g.turnAngle, from);
    from = 0;
    for (double ahead = 5; !straight && ahead <= g.turnWarn && at + ahead < next->at;
         ahead += 2.5) {
      if (surelyStraight(g, at + ahead, at + ahead + 25, g.turnAngle, from)) continue;
      float there = headingAt(g, at + ahead + 25);
      float turn = wrapAngle(there - headingAt(g, at + ahead));
      if (std::fabs(turn) * 180 / kPi < g.turnAngle) continue;
      double bend = at + ahead;
      if (bend - g.turnSaidFor > 15) {
        // Which way, measured against the bus's way now, so a long bend is said once.
        float total = wrapAngle(there - headingAt(g, at));
        say(g, (total != 0 ? total : turn) > 0 ? kRight : kLeft, false);
      }
      g.turnSaidFor = std::max(g.turnSaidFor, bend + 25);
      break;
    }
  }
  g.lastDistance = d;

  // The tick: once a second far off, quicker as the bay nears; panned towards the way ahead,
  // then towards the bay itself.
  float near = static_cast<float>(std::clamp(d / std::max(g.tickFrom, 1.0f), 0.0, 1.0));
  g.tickInterval = 0.12f + 0.88f * near;
  Vec3 target = d > g.lead ? pointAt(g, at + g.lead) : next->centre;
  Vec3 local = rot.inverse().rotate(target - t.position());
  float angle = std::atan2(local.x, local.z);
  g.pan = std::fabs(angle) > kPi / 2 ? (angle > 0 ? 1.0f : -1.0f) : std::sin(angle);
  if (SoundSource* tk = g.tick.get()) {
    tk->pan = g.pan;
    if (!held && now - g.lastTick >= g.tickInterval) {
      tk->Play();
      g.lastTick = now;
    }
  }
  speak(g);
}

}  // namespace

void updateVoiceGuides(World& world) {
  for (size_t i = 0; i < world.voiceGuides.size(); ++i) update(world, *world.voiceGuides[i]);
}

}  // namespace kb
