// The bus: a Bullet raycast vehicle tuned for a 12 m city bus of about 11 t, with a top
// speed near 60 km/h, firm brakes, steering that gets gentler with speed, and reverse.
#include "engine/physics_vehicle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include "platform/vehicle.h"

namespace kb {

namespace {
constexpr float kGravity = 9.81f;
constexpr float kPi = 3.14159265358979f;
constexpr float kSideAccel = 5.0f;     // m/s^2 the steering limit allows at speed
constexpr float kSteerRate = 60.0f;    // degrees per second the front wheels turn
constexpr float kReverseShare = 0.5f;  // of the engine force, in reverse
constexpr float kReverseTop = 5.0f;    // m/s
constexpr float kCoastShare = 0.08f;   // of the brake force: engine braking off the pedal
constexpr float kTaper = 0.08f;        // of the top speed over which the engine fades out
constexpr float kRolling = 0.008f;     // rolling resistance coefficient on the road
// Off the road the tyres sink in: resistance that grows with speed, so that grass and dirt
// hold the bus to about 35 km/h and the road is the fast way.
constexpr float kSoftRolling = 0.05f;
constexpr float kSoftPerSpeed = 0.02f;  // per m/s
constexpr float kAir = 3.2f;            // 0.5 * air density * drag coefficient * front area
constexpr float kStopped = 0.5f;        // m/s under which the throttle may change direction

float clampf(float v, float lo, float hi) {
  return std::min(hi, std::max(lo, v));
}
}  // namespace

VehicleSetup vehicleSetup(const VehicleController& vc) {
  VehicleSetup s{};
  s.mass = std::max(vc.mass, 100.0f);
  s.hullHalf = {std::max(std::fabs(vc.halfExtents.x), 0.3f),
                std::max(std::fabs(vc.halfExtents.y), 0.3f),
                std::max(std::fabs(vc.halfExtents.z), 0.5f)};
  s.wheelRadius = clampf(s.hullHalf.y / 3, 0.25f, 0.6f);
  s.hullBottom = s.wheelRadius * 0.7f;
  s.comHeight = std::min(1.0f, s.hullHalf.y * 0.66f);
  s.wheelTrack = std::max(s.hullHalf.x - 0.25f, 0.3f);
  float axle = std::min(std::max(vc.wheelBase, 0.5f) / 2, s.hullHalf.z - s.wheelRadius);
  s.frontAxle = axle;
  s.rearAxle = -axle;
  s.suspensionRest = 0.35f;
  s.suspensionStiffness = 30;
  // Four wheels carry the weight: each sinks g / (4 k) at rest. Placing the suspension top
  // that much lower keeps the origin on the ground when the bus stands.
  s.connectionHeight = s.wheelRadius + s.suspensionRest - kGravity / (4 * s.suspensionStiffness);
  s.dampingCompression = 2.2f;  // about 0.4 and 0.6 of critical damping
  s.dampingRelaxation = 3.3f;
  s.maxTravelCm = 25;
  s.frictionSlip = 1.3f;
  s.rollInfluence = 0.1f;
  s.maxSuspensionForce = s.mass * kGravity;
  return s;
}

float steerLimit(const VehicleController& vc, float speed) {
  float full = std::max(vc.maxSteer, 0.0f);
  speed = std::fabs(speed);
  if (speed < 1) return full;
  float base = std::max(vc.wheelBase, 0.5f);
  float gentle = std::atan(base * kSideAccel / (speed * speed)) * 180 / kPi;
  return std::min(full, gentle);
}

float reverseSpeed(const VehicleController& vc) {
  return std::min(kReverseTop, std::max(vc.maxSpeed, 0.0f));
}

namespace {

// Exact ray against an oriented box: the fraction along from..to where it enters and the
// face normal. A ray that starts inside the box does not hit it.
bool rayBox(const btVector3& from, const btVector3& to, const btTransform& box,
            const btVector3& half, btScalar& fraction, btVector3& normal) {
  btTransform inv = box.inverse();
  btVector3 o = inv(from), d = inv(to) - o;
  btScalar t0 = 0, t1 = 1, sign = 0;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -half[i] || o[i] > half[i]) return false;
      continue;
    }
    btScalar a = (-half[i] - o[i]) / d[i], b = (half[i] - o[i]) / d[i], s = -1;
    if (a > b) {
      std::swap(a, b);
      s = 1;
    }
    if (a > t0) {
      t0 = a;
      axis = i;
      sign = s;
    }
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  if (axis < 0) return false;
  btVector3 n(0, 0, 0);
  n[axis] = sign;
  fraction = t0;
  normal = box.getBasis() * n;
  return true;
}

}  // namespace

// Wheel rays see solid bodies only: never volumes, never the bus itself. Bullet's own ray
// test against a large box (a 2 km ground) is centimetres off and now and then misses or
// returns a sideways normal, which shakes a heavy bus; boxes are therefore tested exactly.
class PhysicsVehicle::Rays : public btVehicleRaycaster {
 public:
  // `reach`: no wheel ray leaves the ball of this radius around the chassis.
  Rays(btDynamicsWorld& world, const btRigidBody& chassis, btScalar reach,
       std::function<bool(const btCollisionObject*)> ignore)
      : world_(world),
        tree_(dynamic_cast<btDbvtBroadphase*>(world.getBroadphase())),
        chassis_(chassis),
        reach_(reach),
        ignore_(std::move(ignore)) {}

  // While the vehicle updates, the broadphase stands still: its leaves near the bus are
  // gathered once for the four wheel rays instead of walking the trees once for each.
  void begin() {
    still_ = true;
    gathered_ = false;
  }
  void end() { still_ = false; }

  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override {
    struct Candidates : btBroadphaseRayCallback {
      const Rays* rays;
      btVector3 from, to;
      btScalar best = 2;
      btVector3 normal{0, 1, 0};
      const btCollisionObject* hit = nullptr;
      Candidates(const Rays* r, const btVector3& a, const btVector3& b) : rays(r), from(a), to(b) {
        btVector3 dir = (b - a).normalized();
        for (int i = 0; i < 3; ++i) {
          m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
          m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(b - a);
      }
      void consider(const btCollisionObject* co, const btCollisionShape* shape,
                    const btTransform& t) {
        btScalar f;
        btVector3 n;
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
          auto* box = static_cast<const btBoxShape*>(shape);
          if (rayBox(from, to, t, box->getHalfExtentsWithMargin(), f, n) && f < best) {
            best = f;
            normal = n;
            hit = co;
          }
        } else if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
          auto* c = static_cast<const btCompoundShape*>(shape);
          for (int i = 0; i < c->getNumChildShapes(); ++i)
            consider(co, c->getChildShape(i), t * c->getChildTransform(i));
        } else {
          btCollisionWorld::ClosestRayResultCallback cb(from, to);
          btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                          btTransform(btQuaternion::getIdentity(), to),
                                          const_cast<btCollisionObject*>(co), shape, t, cb);
          if (cb.hasHit() && cb.m_closestHitFraction < best) {
            best = cb.m_closestHitFraction;
            normal = cb.m_hitNormalWorld.normalized();
            hit = co;
          }
        }
      }
      bool process(const btBroadphaseProxy* proxy) override {
        auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (co->hasContactResponse() && btRigidBody::upcast(co) && !rays->ignore_(co))
          consider(co, co->getCollisionShape(), co->getWorldTransform());
        return true;
      }
    } ray(this, from, to);
    if (near(from, to)) {
      // The leaves the ray meets, in the order the broadphase's own walk would meet them: a
      // leaf's box that the ray meets lies inside every box above it, which the ray meets too.
      for (const btDbvtNode* leaf : leaves_) {
        const btVector3 bounds[2] = {leaf->volume.Mins(), leaf->volume.Maxs()};
        btScalar tmin = 1;
        if (btRayAabb2(from, ray.m_rayDirectionInverse, ray.m_signs, bounds, tmin, 0,
                       ray.m_lambda_max))
          ray.process(static_cast<const btBroadphaseProxy*>(leaf->data));
      }
    } else {
      world_.getBroadphase()->rayTest(from, to, ray);
    }
    if (!ray.hit) return nullptr;
    result.m_hitPointInWorld = from.lerp(to, ray.best);
    // The vehicle keeps only the hit point of each wheel, not what it stands on.
    recent_[next_] = {result.m_hitPointInWorld, ray.hit};
    next_ = (next_ + 1) % recent_.size();
    result.m_hitNormalInWorld = ray.normal;
    result.m_distFraction = ray.best;
    return const_cast<btRigidBody*>(btRigidBody::upcast(ray.hit));
  }

  // What the latest ray that hit this point hit.
  const btCollisionObject* at(const btVector3& point) const {
    for (const auto& [p, co] : recent_)
      if (co && p == point) return co;
    return nullptr;
  }

 private:
  // Whether the ray lies well inside the gathered box, gathering it first if need be.
  bool near(const btVector3& from, const btVector3& to) {
    if (!still_ || !tree_) return false;
    if (!gathered_) gather();
    // A metre inside: a leaf the ray meets overlaps the box by far more than rounding.
    const btVector3 m(1, 1, 1);
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    return lo.x() >= box_.Mins().x() + m.x() && lo.y() >= box_.Mins().y() + m.y() &&
           lo.z() >= box_.Mins().z() + m.z() && hi.x() <= box_.Maxs().x() - m.x() &&
           hi.y() <= box_.Maxs().y() - m.y() && hi.z() <= box_.Maxs().z() - m.z();
  }

  // The leaves whose boxes meet a box around the chassis, each tree walked as the
  // broadphase's ray test walks it: the dynamic set first, and the second child first.
  void gather() {
    const btVector3 c = chassis_.getWorldTransform().getOrigin();
    const btVector3 r(reach_ + 1, reach_ + 1, reach_ + 1);
    box_ = btDbvtVolume::FromMM(c - r, c + r);
    leaves_.clear();
    for (const btDbvt& set : tree_->m_sets) {
      if (!set.m_root) continue;
      stack_.clear();
      stack_.push_back(set.m_root);
      while (!stack_.empty()) {
        const btDbvtNode* node = stack_.back();
        stack_.pop_back();
        if (!Intersect(node->volume, box_)) continue;
        if (node->isinternal()) {
          stack_.push_back(node->childs[0]);
          stack_.push_back(node->childs[1]);
        } else {
          leaves_.push_back(node);
        }
      }
    }
    gathered_ = true;
  }

  btDynamicsWorld& world_;
  const btDbvtBroadphase* tree_;
  const btRigidBody& chassis_;
  btScalar reach_;
  std::function<bool(const btCollisionObject*)> ignore_;
  std::array<std::pair<btVector3, const btCollisionObject*>, 8> recent_{};
  size_t next_ = 0;
  bool still_ = false, gathered_ = false;
  btDbvtVolume box_;
  std::vector<const btDbvtNode*> leaves_, stack_;
};

// The vehicle's update is where its rays are cast, and nothing else touches the world then.
class PhysicsVehicle::Vehicle : public btRaycastVehicle {
 public:
  Vehicle(const btVehicleTuning& tuning, btRigidBody* chassis, Rays* rays)
      : btRaycastVehicle(tuning, chassis, rays), rays_(rays) {}
  void updateAction(btCollisionWorld* world, btScalar step) override {
    rays_->begin();
    btRaycastVehicle::updateAction(world, step);
    rays_->end();
  }

 private:
  Rays* rays_;
};

PhysicsVehicle::PhysicsVehicle(btDynamicsWorld& world, btRigidBody& chassis,
                               const VehicleSetup& setup,
                               std::function<bool(const btCollisionObject*)> ignore,
                               std::function<bool(const btCollisionObject*)> road)
    : world_(world), chassis_(chassis), setup_(setup), road_(std::move(road)) {
  tuning_.m_suspensionStiffness = setup.suspensionStiffness;
  tuning_.m_suspensionCompression = setup.dampingCompression;
  tuning_.m_suspensionDamping = setup.dampingRelaxation;
  tuning_.m_maxSuspensionTravelCm = setup.maxTravelCm;
  tuning_.m_frictionSlip = setup.frictionSlip;
  tuning_.m_maxSuspensionForce = setup.maxSuspensionForce;
  const btVector3 down(0, -1, 0), axle(-1, 0, 0);
  const float y = setup.connectionHeight - setup.comHeight;  // the chassis frame is at the COM
  // Front left, front right (steered), rear left, rear right (driven).
  const float zs[2] = {setup.frontAxle, setup.rearAxle};
  btScalar reach = 0;
  for (float z : zs)
    reach = std::max(reach, btVector3(setup.wheelTrack, y, z).length() + setup.suspensionRest +
                                setup.wheelRadius);
  rays_ = std::make_unique<Rays>(world, chassis_, reach, std::move(ignore));
  vehicle_ = std::make_unique<Vehicle>(tuning_, &chassis_, rays_.get());
  vehicle_->setCoordinateSystem(0, 1, 2);
  for (int a = 0; a < 2; ++a)
    for (float side : {-1.0f, 1.0f}) {
      btWheelInfo& w = vehicle_->addWheel(btVector3(side * setup.wheelTrack, y, zs[a]), down, axle,
                                          setup.suspensionRest, setup.wheelRadius, tuning_, a == 0);
      w.m_rollInfluence = setup.rollInfluence;
    }
}

PhysicsVehicle::~PhysicsVehicle() {
  detach();
}

void PhysicsVehicle::attach() {
  if (attached_) return;
  world_.addAction(vehicle_.get());
  attached_ = true;
}

void PhysicsVehicle::detach() {
  if (!attached_) return;
  world_.removeAction(vehicle_.get());
  attached_ = false;
}

void PhysicsVehicle::resetSuspension() {
  vehicle_->resetSuspension();
}

float PhysicsVehicle::forwardSpeed() const {
  btVector3 fwd = chassis_.getWorldTransform().getBasis().getColumn(2);
  return chassis_.getLinearVelocity().dot(fwd);
}

float PhysicsVehicle::onRoad() const {
  int touching = 0, road = 0;
  for (int i = 0; i < vehicle_->getNumWheels(); ++i) {
    const btWheelInfo& w = vehicle_->getWheelInfo(i);
    if (!w.m_raycastInfo.m_isInContact) continue;
    ++touching;
    const btCollisionObject* ground = rays_->at(w.m_raycastInfo.m_contactPointWS);
    if (road_ && ground && road_(ground)) ++road;
  }
  return touching ? static_cast<float>(road) / touching : 1.0f;
}

void PhysicsVehicle::drive(const VehicleController& vc, float dt) {
  const bool on = vc.enabled();
  const float throttle = on ? clampf(vc.throttle, -1, 1) : 0;
  const float pedal = on ? clampf(vc.brake, 0, 1) : 0;
  const float steerIn = on ? clampf(vc.steeringWheel() ? vc.wheelSteer : vc.steer, -1, 1) : 0;
  const float v = forwardSpeed();

  float engine = 0, brake = 0;  // N in total
  if ((throttle > 0 && v < -kStopped) || (throttle < 0 && v > kStopped)) {
    brake = std::fabs(throttle) * vc.brakeForce;  // against the motion: brake first
  } else if (throttle > 0) {
    float top = std::max(vc.maxSpeed, 0.1f);
    engine = throttle * vc.engineForce * clampf((top - v) / (kTaper * top), 0, 1);
  } else if (throttle < 0) {
    float top = std::max(reverseSpeed(vc), 0.1f);
    engine = throttle * vc.engineForce * kReverseShare * clampf((top + v) / (kTaper * top), 0, 1);
  }
  if (pedal > 0) {
    brake = std::max(brake, pedal * vc.brakeForce);
    engine = 0;
  }
  if (engine == 0 && brake == 0) brake = kCoastShare * vc.brakeForce;

  // Bullet takes the brake as the largest impulse per wheel and step.
  for (int i = 0; i < 4; ++i) {
    vehicle_->applyEngineForce(i >= 2 ? engine / 2 : 0, i);
    vehicle_->setBrake(std::max(brake, 0.0f) * dt / 4, i);
  }

  float limit = steerLimit(vc, v);
  float target = steerIn * limit;
  float stepDeg = kSteerRate * dt;
  steerDeg_ += clampf(target - steerDeg_, -stepDeg, stepDeg);
  steerDeg_ = clampf(steerDeg_, -limit, limit);
  for (int i = 0; i < 2; ++i) vehicle_->setSteeringValue(steerDeg_ * kPi / 180, i);

  // Rolling resistance and air drag, which settle the top speed and let the bus coast down.
  btVector3 vel = chassis_.getLinearVelocity();
  btVector3 fwd = chassis_.getWorldTransform().getBasis().getColumn(2);
  float share = onRoad();
  float coefficient =
      share * kRolling + (1 - share) * (kSoftRolling + kSoftPerSpeed * std::fabs(v));
  float rolling = coefficient * setup_.mass * kGravity * clampf(std::fabs(v) / kStopped, 0, 1);
  btVector3 drag = -vel * (kAir * vel.length()) - fwd * (v >= 0 ? rolling : -rolling);
  chassis_.applyCentralForce(drag);
}

}  // namespace kb
