#include "app/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "engine/physics.h"
#include "engine/route.h"
#include "engine/world.h"
#include "platform/vehicle.h"

namespace kb {

namespace {
// The game's stop volumes and its end station's parking volume.
const std::vector<std::string> kStopTags{"pick",  "drop",    "park",   "pickp",
                                         "dropp", "dropall", "pickall"};
constexpr float kBrakeAccel = 1.2f;  // m/s^2 the autopilot plans to slow with
constexpr float kSideAccel = 1.8f;   // m/s^2 it allows in curves
constexpr float kCreep = 2.5f;       // m/s into a stop volume
constexpr double kStopReach = 12;    // m a stop may lie beside the route
constexpr int kStopRescan = 30;      // frames between looks for stop volumes
constexpr float kCarMargin = 0.9f;   // m kept clear beside a car
constexpr double kCarGap = 5;        // m left in front of the bus behind a car
constexpr double kCarLook = 60;      // m ahead the autopilot watches for traffic

template <class F>
void eachObject(World& world, F&& fn) {
  std::vector<GameObject*> stack(world.roots().rbegin(), world.roots().rend());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (o->destroyed() || !o->activeSelf()) continue;
    if (!fn(*o)) return;
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
  }
}

float flatDistance(const Vec3& a, const Vec3& b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

std::string secondsText(double t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", t);
  return buf;
}
}  // namespace

Autopilot::Autopilot(World& world) : world_(world), started_(world.clock()) {}

bool Autopilot::hasBus() const {
  GameObject* b = world_.resolve(bus_);
  return b && b->get<VehicleController>();
}

bool Autopilot::hasRoute() const {
  return world_.resolve(routeObject_) && pts_.size() >= 2;
}

std::vector<std::string> Autopilot::takeEvents() {
  std::vector<std::string> out;
  out.swap(events_);
  return out;
}

Autopilot::Outcome Autopilot::outcome() const {
  float scale = world_.timeScale();
  if (world_.masterVolume() != 0) return Outcome::Running;
  if (scale == 0) return Outcome::Completed;
  if (scale < 0.01f) return Outcome::Failed;
  return Outcome::Running;
}

void Autopilot::findBus() {
  GameObject* b = world_.resolve(bus_);
  if (b && b->activeInHierarchy() && b->get<VehicleController>()) return;
  bus_ = {};
  if (GameObject* tagged = world_.findWithTag("bus"))
    if (tagged->get<VehicleController>()) {
      bus_ = tagged->id();
      return;
    }
  eachObject(world_, [this](GameObject& o) {
    if (!o.get<VehicleController>()) return true;
    bus_ = o.id();
    return false;
  });
}

void Autopilot::findRoute() {
  GameObject* r = world_.resolve(routeObject_);
  if (r && r->activeInHierarchy()) return;
  routeObject_ = {};
  pts_.clear();
  aheadFirst_ = aheadEnd_ = 0;  // no stretch of the new route looked at yet
  along_.clear();
  total_ = 0;
  eachObject(world_, [this](GameObject& o) {
    Route* route = o.get<Route>();
    if (!route || route->points.size() < 2) return true;
    routeObject_ = o.id();
    pts_ = route->worldPoints();
    cruise_ = route->speed > 0 ? route->speed : 11;
    stopTags_ = route->stopTags.empty() ? kStopTags : route->stopTags;
    stopObjectsAt_ = 0;
    return false;
  });
  along_.push_back(0);
  for (size_t i = 1; i < pts_.size(); ++i)
    along_.push_back(along_.back() + (pts_[i] - pts_[i - 1]).length());
  total_ = along_.back();
  bendSpeed_.assign(pts_.size(), -1);
  for (size_t i = 1; i + 1 < pts_.size(); ++i) {
    Vec3 a = pts_[i] - pts_[i - 1], b = pts_[i + 1] - pts_[i];
    float turn =
        std::fabs(std::remainder(std::atan2(b.x, b.z) - std::atan2(a.x, a.z), 2 * 3.14159265f));
    if (turn < 0.03f) continue;
    float shorter =
        std::min(flatDistance(pts_[i], pts_[i - 1]), flatDistance(pts_[i + 1], pts_[i]));
    float radius = std::max(6.0f, 0.5f * shorter / std::tan(turn / 2));
    bendSpeed_[i] = std::sqrt(kSideAccel * radius);
  }
  // Each segment's middle and half its length (padded), and the farthest a point lies out.
  segMiddle_.clear();
  segHalf_.clear();
  routeReach_ = 0;
  for (size_t i = 0; i + 1 < pts_.size(); ++i) {
    const Vec3& a = pts_[i];
    const Vec3& b = pts_[i + 1];
    segMiddle_.emplace_back(0.5 * (static_cast<double>(a.x) + b.x),
                            0.5 * (static_cast<double>(a.z) + b.z));
    double half = std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.z) - a.z) / 2;
    segHalf_.push_back(half * (1 + 1e-6) + 1e-4);
  }
  for (const Vec3& q : pts_)
    routeReach_ = std::max(
        {routeReach_, static_cast<double>(std::fabs(q.x)), static_cast<double>(std::fabs(q.z))});
  bends_.clear();
  for (size_t i = 1; i + 1 < pts_.size(); ++i)
    if (!(bendSpeed_[i] < 0)) bends_.push_back(i);
  seg_ = 0;
  s_ = -1;  // not placed on the route yet
  stopsScanned_ = -1000;
}

// Route distance of the point nearest to p, searching near the last place unless `anywhere`,
// and never behind `from`.
double Autopilot::project(const Vec3& p, double from, bool anywhere) {
  size_t lo = 0, hi = pts_.size() - 1;
  if (!anywhere) {
    lo = seg_ > 2 ? seg_ - 2 : 0;
    hi = std::min(pts_.size() - 1, seg_ + 12);
  }
  auto nearest = [&](size_t i, float& u) {
    Vec3 a = pts_[i], d = pts_[i + 1] - a;
    float len2 = d.x * d.x + d.z * d.z;
    u = len2 > 0 ? ((p.x - a.x) * d.x + (p.z - a.z) * d.z) / len2 : 0;
    u = std::clamp(u, 0.0f, 1.0f);
    return flatDistance(p, a + d * u);
  };
  // Near the last place, the segment found there last is measured first: a segment whose
  // circle lies further from p than that one by more than the rounding of the distances
  // cannot be the nearest, and is passed over.
  double limit = -1;  // -1: none is passed over
  if (!anywhere && seg_ >= lo && seg_ < hi && !(along_[seg_ + 1] < from) &&
      segHalf_.size() + 1 == pts_.size()) {
    float u;
    double d0 = nearest(seg_, u);
    double slack = (5 * routeReach_ + std::fabs(p.x) + std::fabs(p.z) + d0) * 1e-6 + 1e-4;
    if (std::isfinite(d0) && std::isfinite(slack)) limit = d0 + slack;
  }
  double best = -1, bestD = 1e30;
  size_t bestSeg = seg_;
  for (size_t i = lo; i < hi; ++i) {
    if (along_[i + 1] < from) continue;
    if (limit >= 0) {
      double mx = segMiddle_[i].first - p.x, mz = segMiddle_[i].second - p.z;
      double reach = limit + segHalf_[i];
      if (mx * mx + mz * mz > reach * reach) continue;
    }
    float u;
    float dist = nearest(i, u);
    if (dist < bestD) {
      bestD = dist;
      best = along_[i] + (along_[i + 1] - along_[i]) * u;
      bestSeg = i;
    }
  }
  if (best < 0) return from;
  if (!anywhere) seg_ = bestSeg;
  return anywhere && bestD > kStopReach ? -1 : best;
}

// The route's point at distance s; past the end it carries straight on.
Vec3 Autopilot::pointAt(double s) const {
  size_t n = pts_.size();
  if (s >= total_) {
    Vec3 d = (pts_[n - 1] - pts_[n - 2]).normalized();
    return pts_[n - 1] + d * static_cast<float>(s - total_);
  }
  s = std::max(s, 0.0);
  size_t i =
      static_cast<size_t>(std::upper_bound(along_.begin(), along_.end(), s) - along_.begin());
  i = std::clamp<size_t>(i, 1, n - 1);
  double len = along_[i] - along_[i - 1];
  float u = len > 0 ? static_cast<float>((s - along_[i - 1]) / len) : 0;
  return pts_[i - 1] + (pts_[i] - pts_[i - 1]) * u;
}

void Autopilot::findStops() {
  if (world_.frameCount() - stopsScanned_ < kStopRescan) return;
  stopsScanned_ = world_.frameCount();
  stopList_.clear();
  if (stopObjectsAt_ != GameObject::hierarchyEpoch()) {
    stopObjects_.clear();
    eachObject(world_, [this](GameObject& o) {
      if (std::find(stopTags_.begin(), stopTags_.end(), o.tag()) != stopTags_.end())
        stopObjects_.push_back(o.id());
      return true;
    });
    stopObjectsAt_ = GameObject::hierarchyEpoch();
  }
  for (ObjectId id : stopObjects_) {
    GameObject* stop = world_.resolve(id);
    if (!stop) continue;  // freed by a load that built nothing
    GameObject& o = *stop;
    for (int n = 0; BoxCollider* b = o.get<BoxCollider>(n); ++n) {
      if (!b->isTrigger || !b->enabled()) continue;
      Vec3 c = o.transform().position() + o.transform().rotation().rotate(b->center);
      double at = project(c, std::max(0.0, s_ - 20), true);
      // Aim at the near side of the volume, whichever way it lies across the road.
      double reach = 0.5 * std::min(std::fabs(b->size.x), std::fabs(b->size.z));
      if (at >= 0) stopList_.push_back({o.id(), n, std::max(0.0, at - reach)});
    }
  }
}

void Autopilot::findCars() {
  if (carsAt_ == GameObject::hierarchyEpoch()) return;
  cars_.clear();
  eachObject(world_, [this](GameObject& o) {
    if (o.tag() != "car") return true;
    for (int n = 0; BoxCollider* b = o.get<BoxCollider>(n); ++n)
      if (!b->isTrigger) {
        cars_.push_back(o.id());
        break;
      }
    return true;
  });
  carsAt_ = GameObject::hierarchyEpoch();
}

float Autopilot::trafficSpeed(double front, float halfWidth) {
  float v = 1e9f;
  const size_t first = std::max<size_t>(
      static_cast<size_t>(std::lower_bound(along_.begin(), along_.end(), front - 1) -
                          along_.begin()),
      1);
  size_t end = first;
  while (end < pts_.size() && along_[end - 1] < front + kCarLook) ++end;
  // The ground the route ahead covers: a car further from it than its box reaches cannot put
  // a corner into the lane, and is passed over before its corners are worked out. The same
  // points cover the same ground, so it is worked out again only when the stretch moved on.
  if (first != aheadFirst_ || end != aheadEnd_) {
    float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
    for (size_t i = first; i < end; ++i)
      for (const Vec3& p : {pts_[i - 1], pts_[i]}) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
      }
    aheadFirst_ = first;
    aheadEnd_ = end;
    aheadMinX_ = minX;
    aheadMaxX_ = maxX;
    aheadMinZ_ = minZ;
    aheadMaxZ_ = maxZ;
  }
  for (size_t k = 0; k < cars_.size(); ++k) {
    GameObject* car = world_.resolve(cars_[k]);
    if (!car || car->destroyed() || !car->activeInHierarchy()) continue;
    BoxCollider* box = nullptr;
    for (int n = 0; BoxCollider* b = car->get<BoxCollider>(n); ++n)
      if (!b->isTrigger && b->enabled()) box = b;
    if (!box) continue;
    const Transform& t = car->transform();
    const Vec3 at = t.position();
    // How far a corner can lie from the car's position, with room for rounding.
    const Vec3& c0 = box->center;
    float reach = 1.01f * (std::fabs(c0.x) + std::fabs(c0.y) + std::fabs(c0.z) +
                           0.5f * (std::fabs(box->size.x) + std::fabs(box->size.z))) +
                  halfWidth + kCarMargin + 1.0f;
    if (at.x < aheadMinX_ - reach || at.x > aheadMaxX_ + reach || at.z < aheadMinZ_ - reach ||
        at.z > aheadMaxZ_ + reach)
      continue;
    const Quat turn = t.rotation();
    // The corners of the car's box, each against the route ahead of the bus.
    double nearest = 1e30;
    for (float sx : {-0.5f, 0.5f})
      for (float sz : {-0.5f, 0.5f}) {
        Vec3 c = at + turn.rotate(box->center + Vec3{sx * box->size.x, 0, sz * box->size.z});
        for (size_t i = first; i < end; ++i) {
          Vec3 a = pts_[i - 1], d = pts_[i] - a;
          float len2 = d.x * d.x + d.z * d.z;
          if (len2 <= 0) continue;
          float u = ((c.x - a.x) * d.x + (c.z - a.z) * d.z) / len2;
          if (u < 0 || u > 1) continue;
          if (flatDistance(c, a + d * u) > halfWidth + kCarMargin) continue;
          nearest = std::min(nearest, along_[i - 1] + (along_[i] - along_[i - 1]) * u);
        }
      }
    if (nearest > 1e29 || nearest < front - 1) continue;  // clear, or already alongside
    double gap = nearest - front - kCarGap;
    v = std::min(v, std::sqrt(2 * kBrakeAccel * static_cast<float>(std::max(0.0, gap))));
  }
  return v;
}

float Autopilot::targetSpeed(const VehicleController& vc, double front, float speed) {
  (void)speed;
  float v = std::min(cruise_, 0.95f * vc.maxSpeed);
  auto approach = [](float atPoint, double distance) {
    return std::sqrt(atPoint * atPoint +
                     2 * kBrakeAccel * static_cast<float>(std::max(0.0, distance)));
  };
  // Curves: each bend of the polyline ahead, taken as an arc between its neighbours' middles.
  double middle = s_ + vc.wheelBase / 2;
  // Route distances only grow: the bends behind are skipped in one search.
  size_t first =
      static_cast<size_t>(std::lower_bound(along_.begin(), along_.end(), s_ - 5) - along_.begin());
  // Only the bends are visited: a point past the look ahead ends the walk, and every bend
  // after it lies further still.
  for (auto b = std::lower_bound(bends_.begin(), bends_.end(), std::max<size_t>(first, 1));
       b != bends_.end(); ++b) {
    size_t i = *b;
    if (along_[i] > s_ + 120) break;
    v = std::min(v, approach(bendSpeed_[i], along_[i] - middle));
  }
  // Stops: come in slowly, so that the stop can hold the bus.
  for (const Stop& st : stopList_) {
    GameObject* o = world_.resolve(st.object);
    if (!o || o->destroyed() || !o->activeInHierarchy()) continue;
    BoxCollider* b = o->get<BoxCollider>(st.collider);
    if (!b || !b->enabled()) continue;
    double d = st.at - front - 1;
    if (d < -15) continue;  // behind us
    v = std::min(v, approach(kCreep, d));
  }
  // The end of the route: stop there.
  v = std::min(v, approach(0, total_ - front - 1));
  return std::min(v, trafficSpeed(front, vehicleSetup(vc).hullHalf.x));
}

void Autopilot::update() {
  findBus();
  GameObject* bus = world_.resolve(bus_);
  if (!bus) return;
  VehicleController& vc = *bus->get<VehicleController>();
  RigidBody* rb = bus->get<RigidBody>();
  double now = world_.clock() - started_;
  bool held = rb && rb->isKinematic;
  if (held && !held_) {
    ++stops_;
    events_.push_back("stop " + std::to_string(stops_) + " held at " + secondsText(now));
  } else if (!held && held_) {
    events_.push_back("stop " + std::to_string(stops_) + " released at " + secondsText(now));
  }
  held_ = held;
  findRoute();
  auto standStill = [&vc] {
    vc.throttle = 0;
    vc.brake = 1;
    vc.steer = vc.wheelSteer = 0;
  };
  if (held_ || !hasRoute()) return standStill();

  const VehicleSetup setup = vehicleSetup(vc);
  const Transform& t = bus->transform();
  Quat rot = t.rotation();
  Vec3 rear = t.position() + rot.rotate({0, 0, setup.rearAxle});
  s_ = project(rear, 0, s_ < 0);
  findStops();
  findCars();
  float v = vc.speed;

  // Pure pursuit from the rear axle towards a point a little way along the route.
  float lookahead = std::clamp(5 + 0.6f * std::fabs(v), 7.0f, 16.0f);
  Vec3 local = rot.inverse().rotate(pointAt(s_ + lookahead) - rear);
  float alpha = std::atan2(local.x, local.z);
  float dist = std::max(std::sqrt(local.x * local.x + local.z * local.z), 1.0f);
  float wheelBase = setup.frontAxle - setup.rearAxle;
  float angle = std::atan(2 * wheelBase * std::sin(alpha) / dist);
  float limit = std::max(steerLimit(vc, v), 1.0f) * 3.14159265f / 180;
  vc.steer = vc.wheelSteer = std::clamp(angle / limit, -1.0f, 1.0f);

  double front = s_ - setup.rearAxle + setup.hullHalf.z;
  float want = targetSpeed(vc, front, v);
  float err = want - v;
  if (want < 0.3f && v < 0.5f) {
    vc.throttle = 0;
    vc.brake = 1;
  } else if (err > 0) {
    vc.throttle = std::clamp(0.25f + 0.5f * err, 0.0f, 1.0f);
    vc.brake = 0;
  } else if (err < -0.3f) {
    // The planned deceleration as the base, more the further above the wanted speed.
    float base = kBrakeAccel * setup.mass / std::max(vc.brakeForce, 1.0f);
    vc.throttle = 0;
    vc.brake = std::clamp(base + 0.4f * (-err - 0.3f), 0.0f, 1.0f);
  } else {
    vc.throttle = 0;
    vc.brake = 0;
  }
}

AutoplayReport::AutoplayReport(World& world, Autopilot& pilot, int level, std::ostream& out)
    : world_(world), pilot_(pilot), level_(level), out_(out) {
  out_ << "autoplay: level " << level_ << " in \"" << world_.sceneName() << "\"" << std::endl;
}

std::string AutoplayReport::where() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "at %.0f m of the %.0f m route", pilot_.progress(),
                pilot_.routeLength());
  return buf;
}

std::string AutoplayReport::served() const {
  int n = pilot_.stopsServed();
  return std::to_string(n) + (n == 1 ? " stop served" : " stops served");
}

bool AutoplayReport::afterFrame() {
  if (code_ >= 0) return false;
  long f = frames_++;
  for (const std::string& line : pilot_.takeEvents()) out_ << "autoplay: " << line << "\n";
  if (f == 1 && !pilot_.hasBus()) {
    out_ << "autoplay: no bus with a vehicle controller in the scene" << std::endl;
    code_ = 1;
    return false;
  }
  if (f == 1 && !pilot_.hasRoute()) {
    out_ << "autoplay: the level has no Route to drive" << std::endl;
    code_ = 1;
    return false;
  }
  Autopilot::Outcome outcome = pilot_.outcome();
  if (outcome == Autopilot::Outcome::Running) return true;
  bool done = outcome == Autopilot::Outcome::Completed;
  out_ << "autoplay: level " << level_ << (done ? " completed" : " failed") << " after "
       << secondsText(world_.clock() - pilot_.startedAt()) << " of game time, " << served();
  if (!done) out_ << ", " << where();
  out_ << std::endl;
  code_ = done ? 0 : 1;
  return false;
}

int AutoplayReport::outOfTime(double seconds) {
  if (code_ >= 0) return code_;
  out_ << "autoplay: level " << level_ << " neither completed nor failed in " << seconds << " s, "
       << served() << ", " << where() << std::endl;
  code_ = 1;
  return code_;
}

int autoplay(World& world, int level, double seconds) {
  Autopilot pilot(world);
  const double dt = 1.0 / 60;
  const long frames = std::lround(seconds / dt);
  AutoplayReport report(world, pilot, level, std::cout);
  for (long f = 0; f < frames; ++f) {
    pilot.update();
    world.frame(dt);
    if (!report.afterFrame()) return report.code();
  }
  return report.outOfTime(seconds);
}

}  // namespace kb
