// Chase cameras: behind and above the bus, swinging round smoothly when it turns; or rigidly
// in the driver's seat.
#include "engine/chasecamera.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/backends.h"
#include "engine/feedback.h"
#include "engine/world.h"
#include "platform/reflect.h"

namespace kb {

namespace {
constexpr float kDeg = 180.0f / 3.14159265f;

// Every chase camera alive, in the order the scene created them.
std::vector<ChaseCamera*>& cameras() {
  static std::vector<ChaseCamera*> all;
  return all;
}

GameObject* targetOf(World& world, ChaseCamera& c) {
  GameObject* t = c.target.get();
  if (t && t->activeInHierarchy() && !t->destroyed()) return t;
  return c.targetTag.empty() ? nullptr : world.findWithTag(c.targetTag);
}

// Heading of the object's forward direction on the ground, degrees.
float headingOf(const GameObject& o) {
  Vec3 f = o.transform().forward();
  return std::atan2(f.x, f.z) * kDeg;
}

// Eases `v` towards `to` at the rate k (1/s) over dt.
float ease(float v, float to, float k, float dt) {
  return v + (to - v) * (1 - std::exp(-k * dt));
}

constexpr float kSpeedEase = 2;     // 1/s: the look-ahead follows speed changes gently
constexpr float kLeadEase = 3;      // 1/s
constexpr float kPullOut = 1.5f;    // 1/s: back out once the way is clear, not in a jump
constexpr float kClearance = 0.4f;  // m kept in front of what the camera was pulled in by
constexpr float kNearest = 0.2f;    // of `distance`: never closer than this

void update(World& world, ChaseCamera& c, float dt) {
  GameObject& self = c.gameObject();
  if (!c.enabled() || !self.activeInHierarchy() || self.destroyed()) {
    c.placed = false;
    return;
  }
  GameObject* t = targetOf(world, c);
  if (!t || t == &self) return;
  Transform& tr = self.transform();
  Vec3 at = t->transform().position();
  Vec3 shake = cameraShake(world);
  if (c.cockpit) {
    tr.setPosition(at + t->transform().rotation().rotate(c.eye) + shake * 0.3f);
    tr.setEulerAngles(t->transform().eulerAngles());
    c.placed = true;
    return;
  }
  float heading = headingOf(*t);
  if (!c.placed) {
    c.yaw = heading;  // no swoop from wherever the camera stood
    c.heading = heading;
    c.speed = 0;
    c.lead = 0;
    c.reach = 1;
    c.last = at;
    c.placed = true;
  } else if (dt > 0) {
    Vec3 moved = at - c.last;
    float ahead = moved.dot(t->transform().forward());
    c.speed = ease(c.speed, std::max(0.0f, ahead) / dt, kSpeedEase, dt);
    // Into a bend: the way the target is turning, as far as it turns in leadTime.
    float turnRate = std::remainder(heading - c.heading, 360.0f) / dt;
    float lead = std::clamp(turnRate * c.leadTime, -c.leadMax, c.leadMax);
    c.lead = ease(c.lead, lead, kLeadEase, dt);
    c.yaw = c.follow > 0
                ? c.yaw + std::remainder(heading - c.yaw, 360.0f) * (1 - std::exp(-c.follow * dt))
                : heading;
  }
  c.heading = heading;
  c.last = at;
  float y = c.yaw / kDeg;
  Vec3 back{-std::sin(y), 0, -std::cos(y)};
  Vec3 pivot = at + Vec3{0, c.lookHeight, 0};
  Vec3 wanted = at + back * c.distance + Vec3{0, c.height, 0};
  // Pulled in along the line from the target, in front of what stands in the way; back out
  // smoothly once it is clear.
  float reach = 1;
  if (c.avoid && world.physics())
    if (auto hit = world.physics()->rayCast(pivot, wanted, t)) {
      float len = (wanted - pivot).length();
      reach = len > 0 ? std::max(kNearest, *hit - kClearance / len) : 1;
    }
  c.reach = reach < c.reach ? reach : ease(c.reach, reach, kPullOut, dt);
  Vec3 eye = pivot + (wanted - pivot) * c.reach + shake;
  float h = (heading + c.lead) / kDeg;
  float lookAhead = std::min(c.lookAheadMax, c.lookAhead + c.lookAheadTime * c.speed);
  Vec3 look = at + Vec3{std::sin(h), 0, std::cos(h)} * lookAhead + Vec3{0, c.lookHeight, 0};
  Vec3 d = look - eye;
  float flat = std::sqrt(d.x * d.x + d.z * d.z);
  tr.setPosition(eye);
  tr.setEulerAngles({std::atan2(-d.y, flat) * kDeg, std::atan2(d.x, d.z) * kDeg, 0});
}
}  // namespace

ChaseCamera::ChaseCamera() {
  cameras().push_back(this);
}
ChaseCamera::~ChaseCamera() {
  std::erase(cameras(), this);
}

void ChaseCamera::reflect(Reflect& r) {
  r.field("target", target);
  r.field("targetTag", targetTag);
  r.field("distance", distance);
  r.field("height", height);
  r.field("lookAhead", lookAhead);
  r.field("lookAheadTime", lookAheadTime);
  r.field("lookAheadMax", lookAheadMax);
  r.field("lookHeight", lookHeight);
  r.field("follow", follow);
  r.field("leadTime", leadTime);
  r.field("leadMax", leadMax);
  r.field("avoid", avoid);
  r.field("cockpit", cockpit);
  r.field("eye", eye);
}

void updateChaseCameras(World& world) {
  float dt = world.deltaTime();
  auto& all = cameras();
  for (size_t i = 0; i < all.size(); ++i) update(world, *all[i], dt);
}

}  // namespace kb
