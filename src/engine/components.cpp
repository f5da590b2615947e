// Scene objects, transforms and the engine components' own operations and fields.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/backends.h"
#include "engine/engine_access.h"
#include "engine/world.h"
#include "platform/pathfollower.h"
#include "platform/reflect.h"
#include "platform/vehicle.h"

namespace kb {

// ---- GameObject ---------------------------------------------------------------------------

bool GameObject::findActiveInHierarchy() const {
  bool active = true;
  for (const GameObject* o = this; o && active; o = o->parent_) active = o->active_;
  activeInHierarchy_ = active;
  activeAt_ = hierarchyEpoch_;
  return active;
}

void GameObject::SetActive(bool active) {
  if (active_ == active) return;
  bool before = activeInHierarchy();
  active_ = active;
  ++hierarchyEpoch_;
  bool after = activeInHierarchy();
  if (before != after)
    if (World* w = World::current()) w->onActiveChanged(*this, after);
}

void GameObject::Destroy() {
  if (destroyed_) return;
  if (World* w = World::current()) w->onDestroy(*this);
}

GameObject* GameObject::child(const std::string& name) const {
  for (GameObject* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

std::string GameObject::path() const {
  return parent_ ? parent_->path() + "/" + name_ : name_;
}

void GameObject::setParent(GameObject* parent) {
  ++hierarchyEpoch_;
  ++structureEpoch_;
  parent_ = parent;
  if (parent) parent->children_.push_back(this);
}

Component& GameObject::add(std::unique_ptr<Component> c) {
  c->object_ = this;
  components_.push_back(std::move(c));
  return *components_.back();
}

Component* GameObject::componentOfKind(const std::string& kind, int n) const {
  for (auto& c : components_)
    if (kind == c->kind())
      if (n-- == 0) return c.get();
  return nullptr;
}

// ---- Transform ----------------------------------------------------------------------------

namespace {
bool isIdentity(const Quat& q) {
  return std::fabs(q.w) > 1.0f - 1e-7f;
}
Vec3 mul(const Vec3& a, const Vec3& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
Vec3 div(const Vec3& a, const Vec3& b) {
  return {b.x != 0 ? a.x / b.x : 0, b.y != 0 ? a.y / b.y : 0, b.z != 0 ? a.z / b.z : 0};
}
bool isOne(const Vec3& s) {
  return s.x == 1.0f && s.y == 1.0f && s.z == 1.0f;
}
Vec3 worldScale(const GameObject* o) {
  Vec3 s{1, 1, 1};
  for (; o; o = o->parent()) s = mul(s, o->transform().localScale());
  return s;
}
constexpr int kChain = 32;  // transforms a walk keeps on its stack
}  // namespace

// The same products, in the same order, as composing the whole chain from the root down: each
// step depends only on the parent's pose, so a kept parent pose gives the bits a walk would.
void Transform::compose(const Transform* parent) const {
  if (!kept_) kept_ = std::make_unique<KeptPose>();
  KeptPose& k = *kept_;
  const KeptPose* up = parent ? parent->kept_.get() : nullptr;  // composed first by world()
  // Recomposed on the same parent pose, the part whose own value reads as before is kept: a
  // follower's step changes its position, its turn only its angles.
  const bool onSame = k.stamp != 0 && k.parent == stampOf(parent);
  if (!onSame || !sameBits(k.posedPosition, position_)) {
    if (!up) {
      k.position = position_;
    } else {
      // A scale of exactly one changes no bit: unscaled chains skip the walk up for it.
      const Vec3 local = up->unscaled ? position_ : mul(worldScale(parent->owner_), position_);
      k.position = up->position + up->rotation.rotate(local);
    }
    k.posedPosition = position_;
  }
  if (!onSame || !sameBits(k.posedEuler, euler_)) {
    k.rotation = up ? up->rotation * localRotation() : localRotation();
    k.posedEuler = euler_;
  }
  k.unscaled = (!up || up->unscaled) && isOne(scale_);
  k.of = version_;
  k.parent = stampOf(parent);
  k.stamp = ++poseStamps_;
}

const Transform& Transform::world() const {
  // Most asks find every kept pose good: each link's was composed at its version on the pose its
  // parent keeps now, up to a root composed at its version. A link that is off sends the ask
  // to the walk below, which recomposes from the first link that is.
  for (const Transform* t = this;;) {
    if (!t->kept_ || t->kept_->of != t->version_) break;
    const GameObject* p = t->owner_->parent();
    if (!p) {
      if (t->kept_->parent == 0) return *this;
      break;
    }
    const Transform& pt = p->transform();
    if (t->kept_->parent != stampOf(&pt)) break;
    t = &pt;
  }
  // This one and its parents, nearest first; a chain deeper than that has its upper part
  // brought up to date first, through the parent where this walk stops.
  const Transform* chain[kChain];
  int n = 0;
  const Transform* above = nullptr;
  for (const Transform* t = this;;) {
    chain[n++] = t;
    const GameObject* p = t->owner_->parent();
    if (!p) break;
    if (n == kChain) {
      above = &p->transform().world();
      break;
    }
    t = &p->transform();
  }
  const Transform* parent = above;
  for (int i = n - 1; i >= 0; --i) {
    const Transform& t = *chain[i];
    if (!t.kept_ || t.kept_->of != t.version_ || t.kept_->parent != stampOf(parent))
      t.compose(parent);
    parent = &t;
  }
  return *this;
}

Vec3 Transform::position() const {
  return world().kept_->position;
}

void Transform::setPosition(const Vec3& world) {
  touched();
  GameObject* p = owner_->parent();
  if (!p) {
    position_ = world;
    return;
  }
  const KeptPose& pt = *p->transform().world().kept_;
  Vec3 local = pt.rotation.inverse().rotate(world - pt.position);
  // Dividing by a scale of one changes no bit.
  position_ = pt.unscaled ? local : div(local, worldScale(p));
}

Quat Transform::rotation() const {
  return world().kept_->rotation;
}

Vec3 Transform::eulerAngles() const {
  GameObject* p = owner_->parent();
  if (!p || isIdentity(p->transform().rotation())) return euler_;
  return rotation().toEuler();
}

void Transform::setEulerAngles(const Vec3& world) {
  touched();
  GameObject* p = owner_->parent();
  Quat pr = p ? p->transform().rotation() : Quat{};
  if (isIdentity(pr)) {
    euler_ = world;
    return;
  }
  euler_ = (pr.inverse() * Quat::fromEuler(world)).toEuler();
}

void Transform::rotate(const Vec3& degrees) {
  touched();
  // A turn about y alone onto a rotation about y alone (steering, spinning): the angles add,
  // without the round trip through a quaternion and back that costs time and drifts.
  if (degrees.x == 0 && degrees.z == 0 && euler_.x == 0 && euler_.z == 0) {
    float y = std::fmod(euler_.y + degrees.y, 360.0f);
    if (y < 0) y += 360.0f;
    euler_.y = y < 360.0f ? y : 0.0f;  // -1e-6 + 360 rounds to 360
    return;
  }
  // A turn is a pure function of the angles before it and the step, and behaviours turn by the
  // same step every frame: a wheel's 30 degrees run it round a dozen poses. Each result is kept
  // by the bits of both, with the rotation of the angles it ends on, which is asked for next.
  struct Step {
    Vec3 from, degrees, to;
    Quat rotation;
    bool used;
  };
  thread_local std::array<Step, 512> steps;  // zeroed: none used
  uint32_t bits[6];
  std::memcpy(bits, &euler_, sizeof(Vec3));
  std::memcpy(bits + 3, &degrees, sizeof(Vec3));
  uint64_t h = 0;
  for (uint32_t b : bits) h = (h ^ b) * 0x9E3779B97F4A7C15ull;
  Step& step = steps[(h >> 40) % steps.size()];
  if (!step.used || !sameBits(step.from, euler_) || !sameBits(step.degrees, degrees)) {
    step.from = euler_;
    step.degrees = degrees;
    // The step's own quaternion is kept too: a camera's slow turn never comes round to a
    // pose it had, but turns by the same step every frame.
    struct Turn {
      Vec3 degrees;
      Quat q;
    };
    thread_local Turn turns[4];
    thread_local unsigned next = 0;
    Turn* turn = nullptr;
    for (Turn& t : turns)
      if (sameBits(t.degrees, degrees)) turn = &t;
    if (!turn) {
      turn = &turns[next++ % 4];
      turn->degrees = degrees;
      turn->q = Quat::fromEuler(degrees);
    }
    step.to = (localRotation() * turn->q).toEuler();
    step.rotation = Quat::fromEuler(step.to);
    step.used = true;
  }
  euler_ = step.to;
  rotationOf_ = step.to;
  rotation_ = step.rotation;
}

// ---- components ---------------------------------------------------------------------------

void SoundSource::reflect(Reflect& r) {
  r.field("clip", clip);
  r.field("loop", loop);
  r.field("playOnStart", playOnStart);
  r.field("volume", volume);
  r.field("pitch", pitch);
  r.field("spatial", spatial);
  r.field("pan", pan);
  r.field("length", length_);
}

void SoundSource::Play() {
  World* w = World::current();
  if (!w) return;
  startedAt_ = w->realClock();
  w->notePlayed(*this);
  if (w->audio())
    w->audio()->play(*this);
  else if (!w->clipPlaysHeadless(clip))
    startedAt_ = -1;  // silent, as the sound back end leaves a clip it cannot load
}

void SoundSource::Stop() {
  World* w = World::current();
  startedAt_ = -1;
  if (w && w->audio()) w->audio()->stop(*this);
}

bool SoundSource::isPlaying() const {
  World* w = World::current();
  if (!w || startedAt_ < 0) return false;
  if (w->audio()) return w->audio()->isPlaying(*this, w->realClock());
  return loop || w->realClock() - startedAt_ < length_;
}

void Animator::reflect(Reflect& r) {
  std::vector<std::string> on;
  for (auto& [k, v] : flags)
    if (v) on.push_back(k);
  r.field("on", on);  // flags that start true
  for (auto& f : on) flags[f] = true;
  r.field("motion", motion);
}

void RigidBody::reflect(Reflect& r) {
  r.field("kinematic", isKinematic);
  r.field("mass", mass);
}

void BoxCollider::reflect(Reflect& r) {
  noticeChange();  // a visitor may write the fields
  r.field("trigger", isTrigger);
  r.field("sphere", sphere);
  r.field("center", center);
  r.field("size", size);
}

namespace {
// The ray, given in the box's frame as `o` + t `d`, against the ellipsoid filling the box.
bool raySphere(const Ray& ray, Vec3 o, Vec3 d, Vec3 half, float maxDistance, RayHit& hit) {
  if (half.x <= 0 || half.y <= 0 || half.z <= 0) return false;
  Vec3 uo{o.x / half.x, o.y / half.y, o.z / half.z}, ud{d.x / half.x, d.y / half.y, d.z / half.z};
  float a = ud.dot(ud), b = uo.dot(ud), c = uo.dot(uo) - 1;
  if (a <= 0) return false;
  float disc = b * b - a * c;
  if (disc < 0) return false;
  float root = std::sqrt(disc);
  float t = (-b - root) / a;
  if (t < 0) t = c <= 0 ? 0 : (-b + root) / a;  // from inside: hit at once, as a box does
  if (t < 0 || t > maxDistance) return false;
  hit.distance = t;
  hit.point = ray.at(t);
  return true;
}
}  // namespace

bool BoxCollider::Raycast(const Ray& ray, float maxDistance, RayHit& hit) const {
  const Transform& t = gameObject().transform();
  Quat inv = t.rotation().inverse();
  Vec3 scale = worldScale(&gameObject());
  Vec3 half = mul(size, scale) * 0.5f;
  Vec3 c = t.position() + t.rotation().rotate(mul(center, scale));
  Vec3 o = inv.rotate(ray.origin - c);
  Vec3 d = inv.rotate(ray.direction);
  if (sphere) return raySphere(ray, o, d, half, maxDistance, hit);
  float tmin = 0, tmax = maxDistance;
  const float oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z}, ha[3] = {half.x, half.y, half.z};
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(da[i]) < 1e-9f) {
      if (oa[i] < -ha[i] || oa[i] > ha[i]) return false;
      continue;
    }
    float t1 = (-ha[i] - oa[i]) / da[i], t2 = (ha[i] - oa[i]) / da[i];
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  hit.distance = tmin;
  hit.point = ray.at(tmin);
  return true;
}

void RectTransform::reflect(Reflect& r) {
  r.field("anchor", anchor);
  r.field("pivot", pivot);
  r.field("offset", offset);
  r.field("size", size);
}

void Text::reflect(Reflect& r) {
  r.field("text", text);
  r.field("fontSize", fontSize);
  r.field("color", color);
}

void Image::reflect(Reflect& r) {
  r.field("color", color);
  r.field("sprite", sprite);
}

void Button::reflect(Reflect& r) {
  r.field("interactable", interactable);
  r.field("onClick", onClick);
  r.field("onDown", onDown);
  r.field("onUp", onUp);
  r.field("key", key);
}

void Camera::reflect(Reflect& r) {
  r.field("depth", depth);
  r.field("fov", fov);
  r.field("near", nearClip);
  r.field("far", farClip);
  r.field("background", background);
}

Ray Camera::ScreenPointToRay(float x, float y, float w, float h) const {
  const Transform& t = gameObject().transform();
  float nx = w > 0 ? 2 * x / w - 1 : 0;
  float ny = h > 0 ? 1 - 2 * y / h : 0;
  float tanHalf = std::tan(fov * 3.14159265f / 360.0f);
  float aspect = h > 0 ? w / h : 1;
  Vec3 local{nx * tanHalf * aspect, ny * tanHalf, 1};
  return {t.position(), t.rotation().rotate(local).normalized()};
}

void Light::reflect(Reflect& r) {
  r.field("color", color);
  r.field("intensity", intensity);
  r.field("ambient", ambient);
  // Not "type": in a scene file that key names the component.
  r.field("lightType", type);
  r.field("range", range);
}

void Mesh::reflect(Reflect& r) {
  r.field("shape", shape);
  r.field("size", size);
  r.field("offset", offset);
  r.field("color", color);
  r.field("material", material);
  r.field("light", light);
  r.field("wheel", wheel);
}

void VehicleController::reflect(Reflect& r) {
  r.field("steeringWheel", steeringWheel_);
  r.field("mass", mass);
  r.field("maxSpeed", maxSpeed);
  r.field("engineForce", engineForce);
  r.field("brakeForce", brakeForce);
  r.field("maxSteer", maxSteer);
  r.field("wheelBase", wheelBase);
  r.field("halfExtents", halfExtents);
}

void PathFollower::reflect(Reflect& r) {
  r.field("role", role);
  r.field("paths", paths);
  r.field("speed", speed);
  r.field("loop", loop);
  r.field("backwards", backwards);
  r.field("moveToPath", moveToPath);
  r.field("startOnEnable", startOnEnable);
  r.field("faceDirection", faceDirection);
  r.field("startPoint", startPoint);
  r.field("startAt", startAt);
  r.field("endAt", endAt);
  r.field("events", events);
}

PathFollower* PathFollower::find(GameObject& object, Role role) {
  const char* want = role == Role::Traffic    ? "traffic"
                     : role == Role::Boarding ? "boarding"
                                              : "alighting";
  for (int n = 0;; ++n) {
    PathFollower* f = object.get<PathFollower>(n);
    if (!f) return nullptr;
    if (f->role == want) return f;
  }
}

void PathFollower::Enable() {
  enabled_ = true;
}

void PathFollower::Disable() {
  enabled_ = false;
  running = false;
  startedSinceEnable = false;
}

void PathFollower::Pause(float seconds) {
  paused = true;
  pauseLeft = seconds;
}

void PathFollower::Resume() {
  paused = false;
  pauseLeft = 0;
}

}  // namespace kb
