// Chase cameras: behind and above the bus, swinging round smoothly when it turns; or rigidly
// in the driver's seat.
#include "engine/chasecamera.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
  if (c.cockpit) {
    tr.setPosition(at + t->transform().rotation().rotate(c.eye));
    tr.setEulerAngles(t->transform().eulerAngles());
    c.placed = true;
    return;
  }
  float heading = headingOf(*t);
  if (!c.placed) {
    c.yaw = heading;  // no swoop from wherever the camera stood
    c.placed = true;
  } else if (c.follow > 0) {
    float k = 1 - std::exp(-c.follow * dt);
    c.yaw += std::remainder(heading - c.yaw, 360.0f) * k;
  } else {
    c.yaw = heading;
  }
  float y = c.yaw / kDeg;
  Vec3 back{-std::sin(y), 0, -std::cos(y)};
  Vec3 eye = at + back * c.distance + Vec3{0, c.height, 0};
  float h = heading / kDeg;
  Vec3 look = at + Vec3{std::sin(h), 0, std::cos(h)} * c.lookAhead + Vec3{0, c.lookHeight, 0};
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
  r.field("lookHeight", lookHeight);
  r.field("follow", follow);
  r.field("cockpit", cockpit);
  r.field("eye", eye);
}

void updateChaseCameras(World& world) {
  float dt = world.deltaTime();
  auto& all = cameras();
  for (size_t i = 0; i < all.size(); ++i) update(world, *all[i], dt);
}

}  // namespace kb
