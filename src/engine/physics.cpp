// The Bullet world of a scene: colliders go in, poses and contacts come out, one fixed step
// at a time. Contacts are the touching pairs after each step diffed against the step before.
#include "engine/physics.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/engine_access.h"
#include "engine/physics_overlap.h"
#include "engine/physics_vehicle.h"
#include "engine/sphere_mesh.h"
#include "engine/world.h"
#include "platform/object.h"
#include "platform/pathfollower.h"
#include "platform/vehicle.h"

namespace kb {

namespace {

constexpr int kMaxStepsPerFrame = 8;  // a slow frame drops the rest of its backlog
constexpr float kTeleport = 2.0f;     // m in one step: a placement, not a motion
constexpr double kStepTolerance = 1e-9;
// Steps two solid colliders must stay apart before touching again is a new collision: a
// strike that bounces back a few centimetres and is pushed on is still one strike.
constexpr int kCollisionGrace = 20;
// A volume counts as left only once it is this far (m) outside: no flicker at the edge.
constexpr float kVolumeSlack = 0.02f;
// Found-pair depth meaning "not examined this step": the pair keeps its state.
constexpr float kUnexamined = 1e30f;

enum class Kind : uint8_t { Solid, Trigger, Hull };
enum class Motion : uint8_t { Static, Kinematic, Dynamic };

btVector3 toBt(const Vec3& v) {
  return {v.x, v.y, v.z};
}
Vec3 toVec(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
btQuaternion toBt(const Quat& q) {
  return {q.x, q.y, q.z, q.w};
}
Quat toQuat(const btQuaternion& q) {
  return {q.w(), q.x(), q.y(), q.z()};
}
Vec3 mul(const Vec3& a, const Vec3& b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
bool noNaN(const Vec3& v) {
  return v == v;
}
Vec3 absv(const Vec3& v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

struct Pose {
  Vec3 p;
  Quat q;
  Vec3 s{1, 1, 1};
};

// The pose of an object whose parent has the pose `up`.
Pose below(const Pose& up, const Transform& t) {
  Pose pose;
  pose.p = up.p + up.q.rotate(mul(up.s, t.localPosition()));
  pose.q = up.q * EngineAccess::localRotation(t);
  pose.s = mul(up.s, t.localScale());
  return pose;
}

// World pose of an object, composed from the root down over at most `depth` objects.
constexpr int kPoseDepth = 72;
Pose worldPose(const GameObject& o, int depth = kPoseDepth) {
  const GameObject* chain[kPoseDepth];
  int n = 0;
  for (const GameObject* x = &o; x && n < depth; x = x->parent()) chain[n++] = x;
  Pose pose;
  for (int i = n - 1; i >= 0; --i) pose = below(pose, chain[i]->transform());
  return pose;
}

// The local transforms from an object up to the root: when none changed, neither did its pose.
struct Local {
  Vec3 p, e, s;
  bool operator==(const Local&) const = default;
};
void snapshot(const GameObject& o, std::vector<Local>& out) {
  out.clear();
  for (const GameObject* x = &o; x; x = x->parent()) {
    const Transform& t = x->transform();
    out.push_back({t.localPosition(), t.localEulerAngles(), t.localScale()});
  }
}
bool related(const GameObject* a, const GameObject* b) {
  for (const GameObject* x = a; x; x = x->parent())
    if (x == b) return true;
  for (const GameObject* x = b; x; x = x->parent())
    if (x == a) return true;
  return false;
}

std::unique_ptr<btBoxShape> boxShape(const Vec3& half) {
  Vec3 h{std::max(half.x, 0.005f), std::max(half.y, 0.005f), std::max(half.z, 0.005f)};
  auto box = std::make_unique<btBoxShape>(toBt(h));
  // The margin lies inside the box; thin boxes need a thinner one.
  box->setMargin(std::min(0.04f, 0.25f * std::min({h.x, h.y, h.z})));
  return box;
}

// A drawn sphere of the given size (diameters), as the hull of the corners it is drawn with.
std::unique_ptr<btConvexHullShape> sphereShape(const Vec3& size) {
  static const std::vector<Vec3> corners = spherePoints();
  auto hull = std::make_unique<btConvexHullShape>();
  Vec3 s{std::max(size.x, 0.01f), std::max(size.y, 0.01f), std::max(size.z, 0.01f)};
  for (size_t i = 0; i < corners.size(); ++i)
    hull->addPoint(toBt(mul(corners[i], s)), i + 1 == corners.size());
  // The margin lies outside a hull: a thin one, so the bus stops where the slope is drawn.
  hull->setMargin(0.02f);
  return hull;
}

// The shape of one collider at its world size.
std::unique_ptr<btCollisionShape> colliderShape(const BoxCollider& b, const Vec3& size) {
  if (b.sphere) return sphereShape(size);
  return boxShape(size * 0.5f);
}

// What a hull is built from; rebuilt when it changes.
struct Part {
  bool on;
  bool sphere;
  Vec3 center, size;
  bool operator==(const Part&) const = default;
};

struct Entry {
  int index = 0;  // scene order; batches are sorted by it
  Kind kind = Kind::Solid;
  Motion motion = Motion::Static;
  GameObject* object = nullptr;
  BoxCollider* box = nullptr;        // Solid, Trigger
  RigidBody* rb = nullptr;           // Hull
  VehicleController* vc = nullptr;   // Hull of a vehicle
  std::vector<BoxCollider*> solids;  // Hull: the object's own solid colliders
  std::vector<Part> parts;           // Hull: what the shape was built from
  Vec3 builtScale{1, 1, 1}, builtCenter, builtSize;
  bool builtSphere = false;
  std::unique_ptr<btCollisionObject> co;
  std::unique_ptr<btCollisionShape> shape;
  std::vector<std::unique_ptr<btCollisionShape>> children;
  btTransform offset = btTransform::getIdentity();  // collider (or centre of mass) in the object
  std::vector<Local> seen;
  // The world pose of the ancestor `aboveLevel` steps up, with the sum of the transform
  // versions from it up and the hierarchy epoch it holds for. Things that move mostly move
  // under ancestors that stand still: a miss moves the ancestor one step up.
  Pose above;
  int aboveLevel = 1;
  uint64_t aboveVersions = 0;
  uint64_t aboveAt = ~uint64_t{0};
  uint64_t seenVersions = 0;  // the sum of the transform versions up the tree at `seen`
  uint64_t seenAt = 0;        // GameObject::hierarchyEpoch() then (a new parent changes it)
  uint64_t activeAt = 0;      // GameObject::hierarchyEpoch() when `active` was read
  bool active = false;        // the object's activeInHierarchy() then
  bool inWorld = false;
  bool placed = false;
  bool kinematicNow = false;  // Hull: what Bullet has now
  // The step whose sync last set the Bullet transform: Bullet itself moves only dynamic bodies.
  int64_t movedAt = 0;
  float mass = 0;
  btVector3 inertia{0, 0, 0};
  std::unique_ptr<PhysicsVehicle> vehicle;
  btRigidBody* body() const { return btRigidBody::upcast(co.get()); }
};

uint64_t versionSum(const GameObject& o) {
  uint64_t sum = 0;
  for (const GameObject* x = &o; x; x = x->parent()) sum += x->transform().version();
  return sum;
}

// Records where the object stands now.
void see(Entry& e) {
  snapshot(*e.object, e.seen);
  e.seenVersions = versionSum(*e.object);
  e.seenAt = GameObject::hierarchyEpoch();
}

// Whether the object stands as when last seen. Versions only grow, so an unchanged sum over
// the same chain of parents means no transform was touched; a touched one is compared by value.
// After a change of the hierarchy the chain may be another: compared by value in one walk.
bool unmoved(Entry& e) {
  if (!e.placed) return false;
  if (e.seenAt == GameObject::hierarchyEpoch() && e.seenVersions == versionSum(*e.object))
    return true;
  uint64_t versions = 0;
  size_t i = 0;
  for (const GameObject* x = e.object; x; x = x->parent(), ++i) {
    const Transform& t = x->transform();
    if (i >= e.seen.size() ||
        !(e.seen[i] == Local{t.localPosition(), t.localEulerAngles(), t.localScale()}))
      return false;
    versions += t.version();
  }
  if (i != e.seen.size()) return false;
  e.seenVersions = versions;
  e.seenAt = GameObject::hierarchyEpoch();
  return true;
}

struct PairKey {
  uint64_t key;
  float depth;  // smallest contact distance; <= 0 is an overlap
};
struct Touch {
  uint64_t key;
  int grace;  // steps left before a lost solid contact is over
};
uint64_t keyOf(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}
int lowOf(uint64_t k) {
  return static_cast<int>(k >> 32);
}
int highOf(uint64_t k) {
  return static_cast<int>(k & 0xffffffffu);
}

// The keys of the touching pairs, for the near callback's question about every volume pair of
// a step: a table with room for four times as many, open addressing, made anew each step.
class KeySet {
 public:
  void assign(const std::vector<Touch>& touching) {
    int bits = 4;
    while ((size_t{1} << bits) < 4 * touching.size()) ++bits;
    shift_ = 64 - bits;
    slots_.assign(size_t{1} << bits, 0);
    const size_t mask = slots_.size() - 1;
    for (const Touch& t : touching) {
      size_t i = slot(t.key);
      while (slots_[i]) i = (i + 1) & mask;
      slots_[i] = t.key + 1;
    }
  }
  bool contains(uint64_t key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = slot(key); uint64_t s = slots_[i]; i = (i + 1) & mask)
      if (s == key + 1) return true;
    return false;
  }

 private:
  size_t slot(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::vector<uint64_t> slots_ = std::vector<uint64_t>(2, 0);  // key + 1; 0 is free
  int shift_ = 63;
};

// A level has well over a thousand static colliders and a few dozen things that move. Bullet
// sweeps every collision object several times a step (bounds, kinematic state, islands) and
// finds nothing to do for a static collider that sleeps. This world sweeps only the others.
// A sleeping static collider stays so, with the island values of its last full sweep: only our
// own calls (adding, removing, forcing a state) change it, and each of those makes the next
// step a full sweep. Objects are visited in the world's order, so every result is as before.
class Islands : public btSimulationIslandManager {
 public:
  const btAlignedObjectArray<btCollisionObject*>* swept = nullptr;  // null: every object

  void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
    if (!swept) return btSimulationIslandManager::updateActivationState(world, dispatcher);
    int index = 0;
    for (int i = 0; i < swept->size(); ++i) {
      btCollisionObject* o = (*swept)[i];
      if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
      o->setCompanionId(-1);
      o->setHitFraction(btScalar(1.));
    }
    initUnionFind(index);
    findUnions(dispatcher, world);
  }

  void storeIslandActivationState(btCollisionWorld* world) override {
    if (!swept) return btSimulationIslandManager::storeIslandActivationState(world);
    int index = 0;
    for (int i = 0; i < swept->size(); ++i) {
      btCollisionObject* o = (*swept)[i];
      if (!o->isStaticOrKinematicObject()) {
        o->setIslandTag(getUnionFind().find(index));
        getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
        o->setCompanionId(-1);
        ++index;
      } else {
        o->setIslandTag(-1);
        o->setCompanionId(-2);
      }
    }
  }
};

class SceneWorld : public btDiscreteDynamicsWorld {
 public:
  SceneWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
             btCollisionConfiguration* c)
      : btDiscreteDynamicsWorld(d, b, s, c) {
    m_islandManager->~btSimulationIslandManager();
    btAlignedFree(m_islandManager);
    m_islandManager = &islands_;
    m_ownsIslandManager = false;
  }

  // An object came or went, or was forced awake or asleep: the next step sweeps everything.
  void changed() { stale_ = true; }

  int stepSimulation(btScalar dt, int maxSubSteps, btScalar fixedDt) override {
    if (!stale_) return btDiscreteDynamicsWorld::stepSimulation(dt, maxSubSteps, fixedDt);
    islands_.swept = nullptr;
    int n = btDiscreteDynamicsWorld::stepSimulation(dt, maxSubSteps, fixedDt);
    swept_.resize(0);
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
      btCollisionObject* o = m_collisionObjects[i];
      bool resting = o->isStaticObject() && !o->isKinematicObject() && !o->isActive();
      if (!resting) swept_.push_back(o);
    }
    islands_.swept = &swept_;
    stale_ = false;
    return n;
  }

  void updateAabbs() override {
    if (stale_ || m_forceUpdateAllAabbs) return btCollisionWorld::updateAabbs();
    for (int i = 0; i < swept_.size(); ++i)
      if (swept_[i]->isActive()) updateSingleAabb(swept_[i]);
  }

  // Lets go of every object at once, just before the world and its broadphase are destroyed:
  // removing them one by one walks the object list and the pair cache for each, some 1,600
  // times a level load. The pairs' algorithms and the proxies are freed here (the tree and the
  // pair cache still point at them until they go too); the objects stay their owners'.
  void dropAll(btDbvtBroadphase& broadphase) {
    btOverlappingPairCache* pairs = broadphase.getOverlappingPairCache();
    btBroadphasePairArray& all = pairs->getOverlappingPairArray();
    for (int i = 0; i < all.size(); ++i) pairs->cleanOverlappingPair(all[i], m_dispatcher1);
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
      btCollisionObject* o = m_collisionObjects[i];
      if (btBroadphaseProxy* p = o->getBroadphaseHandle()) {
        btAlignedFree(p);  // as the broadphase's own destroyProxy frees it
        o->setBroadphaseHandle(nullptr);
      }
      o->setWorldArrayIndex(-1);
    }
    m_collisionObjects.clear();
    m_nonStaticRigidBodies.clear();
    stale_ = true;
  }

  void saveKinematicState(btScalar dt) override {
    if (stale_) return btDiscreteDynamicsWorld::saveKinematicState(dt);
    for (int i = 0; i < swept_.size(); ++i) {
      btRigidBody* body = btRigidBody::upcast(swept_[i]);
      if (body && body->getActivationState() != ISLAND_SLEEPING && body->isKinematicObject())
        body->saveKinematicState(dt);
    }
  }

 private:
  Islands islands_;
  btAlignedObjectArray<btCollisionObject*> swept_;  // the others, in the world's order
  bool stale_ = true;
};

}  // namespace

struct BulletPhysics::Impl : btOverlapFilterCallback {
  static inline Impl* stepping = nullptr;  // the world being stepped, for the near callback

  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<SceneWorld> dyn;
  std::vector<std::unique_ptr<Entry>> entries;  // null once the object is gone
  std::vector<Touch> touching;                  // sorted by key
  KeySet touchingKeys;                          // the keys of `touching` while a step runs
  std::vector<PairKey> found;                   // scratch
  std::vector<Contact> batch, begins;           // scratch
  std::vector<Contact> undelivered;             // found since the frame last took them
  std::vector<Touch> now;                       // scratch
  std::vector<Local> scratch;
  // What a step visits. Entries of objects out of the scene (inactive or destroyed) are left
  // out while the hierarchy epoch holds: nothing can put them back in the world meanwhile.
  // A live entry is synced again only when a change notice names its object or a parent, or
  // while its last sync left it unsettled (a rigid body, a collider switched off or not in
  // the world).
  struct Watch {
    Entry* e = nullptr;
    bool always = false;
  };
  std::vector<Watch> live;          // in scene order
  std::vector<Entry*> hulls;        // the rigid bodies, in scene order
  std::vector<uint32_t> unsettled;  // the places in `live` synced every step, ascending
  // Each object at or above a live entry: the places in `live` of its own entries, and the
  // objects just under it that lead to more. A node counts only while `made` is `lives`.
  struct Node {
    uint64_t made = 0;
    std::vector<uint32_t> places;
    std::vector<const Node*> below;
    // The places at or under it, gathered at its first notice while `flat` is `lives`.
    uint64_t flat = 0;
    std::vector<uint32_t> all;
  };
  std::unordered_map<uintptr_t, Node> under;
  uint64_t lives = 0;             // how many times `live` was made
  std::vector<const Node*> walk;  // scratch
  std::vector<uint32_t> due;      // scratch
  uint64_t noticesRead = 0;       // EngineAccess::noticeCount() when the last step read them
  uint64_t liveAt = 0;            // GameObject::hierarchyEpoch() when `live` was made; 0: to make
  double acc = 0;
  int64_t steps = 0;
  bool built = false;

  ~Impl() override { clear(); }

  Entry* entryOf(const btCollisionObject* co) const {
    int i = co ? co->getUserIndex() : -1;
    if (i < 0 || static_cast<size_t>(i) >= entries.size()) return nullptr;
    return entries[static_cast<size_t>(i)].get();
  }

  // Which pairs Bullet keeps at all: exactly those that can report.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    Entry* a = entryOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    Entry* b = entryOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    if (!a || !b) return false;
    if (a->motion == Motion::Static && b->motion == Motion::Static) return false;
    bool trigger = a->kind == Kind::Trigger || b->kind == Kind::Trigger;
    if (trigger) {
      if ((a->kind == Kind::Hull && a->vc) || (b->kind == Kind::Hull && b->vc)) return false;
    } else if (a->motion != Motion::Dynamic && b->motion != Motion::Dynamic) {
      return false;
    }
    return !related(a->object, b->object);
  }

  void create() {
    // The default pools hold 4096 contact manifolds and as many pair algorithms, some 4 MB
    // zeroed on every load, where a level keeps a few hundred at most; past its pool Bullet
    // takes memory from the heap.
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    config = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    // Leaves reach half their size ahead in the direction of motion, so a car or the bus is
    // re-filed in the tree every few metres rather than every step.
    broadphase->m_prediction = 1;
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dyn = std::make_unique<SceneWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                       config.get());
    dyn->setGravity(btVector3(0, -9.81f, 0));
    dyn->setForceUpdateAllAabbs(false);
    dyn->getPairCache()->setOverlapFilterCallback(this);
    dispatcher->setNearCallback(&Impl::nearCallback);
  }

  // Volumes only need to know whether they overlap: no contact points, no manifold.
  static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& d,
                           const btDispatcherInfo& info) {
    auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    Impl* self = stepping;
    Entry* ea = self ? self->entryOf(a) : nullptr;
    Entry* eb = self ? self->entryOf(b) : nullptr;
    if (!ea || !eb || (ea->kind != Kind::Trigger && eb->kind != Kind::Trigger)) {
      btCollisionDispatcher::defaultNearCallback(pair, d, info);
      return;
    }
    uint64_t key = keyOf(ea->index, eb->index);
    if (!needsCollision(*a, *b)) {
      self->found.push_back({key, kUnexamined});  // both asleep: nothing changed
      return;
    }
    const btCollisionShape* sa = a->getCollisionShape();
    const btCollisionShape* sb = b->getCollisionShape();
    const btTransform& ta = a->getWorldTransform();
    const btTransform& tb = b->getWorldTransform();
    // Touching already: it stays until clearly apart. New: only a real overlap counts.
    bool touching = self->touchingKeys.contains(key);
    // Two objects that only our syncs move stand still for whole stops and queues: while
    // neither moved since the pair's last test, its answer is the one found then.
    bool still = ea->motion != Motion::Dynamic && eb->motion != Motion::Dynamic;
    int known = still ? remembered(pair, *ea, *eb, touching) : -1;
    bool overlap =
        known >= 0 ? known == 1
                   : overlap::shapesOverlap(sa, ta, sb, tb, touching ? kVolumeSlack : 0, touching);
    if (still) remember(pair, self->steps, touching, overlap);
    if (overlap) self->found.push_back({key, touching ? 1.0f : -1.0f});
  }

  // The dispatcher's own test, inline for the millions of volume pairs: a pair is looked at
  // unless both are asleep or one of them was told to ignore the other.
  static bool needsCollision(const btCollisionObject& a, const btCollisionObject& b) {
    return (a.isActive() || b.isActive()) && a.checkCollideWith(&b) && b.checkCollideWith(&a);
  }

  // A pair's last test, kept in the pair's own slot that the pair cache leaves to its user
  // (zero in every new pair): the step plus one, whether it had the slack, and the answer.
  static void remember(btBroadphasePair& pair, int64_t step, bool slack, bool overlap) {
    uint64_t memo =
        (static_cast<uint64_t>(step + 1) << 2) | (slack ? 2u : 0u) | (overlap ? 1u : 0u);
    pair.m_internalInfo1 = reinterpret_cast<void*>(static_cast<uintptr_t>(memo));
  }
  // The answer of the pair's last test if it holds now (1 or 0), else -1. The slack only
  // grows the boxes: an overlap without it is one with it, a miss with it one without.
  static int remembered(const btBroadphasePair& pair, const Entry& a, const Entry& b, bool slack) {
    auto memo = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pair.m_internalInfo1));
    if (memo == 0) return -1;
    auto at = static_cast<int64_t>(memo >> 2) - 1;
    if (a.movedAt > at || b.movedAt > at) return -1;
    bool hadSlack = (memo & 2) != 0, overlap = (memo & 1) != 0;
    if (hadSlack == slack || overlap == slack) return overlap ? 1 : 0;
    return -1;
  }

  void clear() {
    // The entries' objects and vehicles go while the emptied world is still there.
    if (dyn) dyn->dropAll(*broadphase);
    entries.clear();
    live.clear();
    hulls.clear();
    unsettled.clear();
    under.clear();
    liveAt = 0;
    touching.clear();
    undelivered.clear();
    dyn.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    config.reset();
    acc = 0;
    steps = 0;
    built = false;
  }

  // ---- building ----------------------------------------------------------------------------

  void build(World& world) {
    clear();
    create();
    std::vector<GameObject*> stack(world.roots().rbegin(), world.roots().rend());
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      addEntries(*o);
      for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
    }
    for (auto& e : entries)
      if (e->kind == Kind::Hull) hulls.push_back(e.get());
    built = true;
  }

  Entry& newEntry(Kind kind, GameObject& o) {
    auto e = std::make_unique<Entry>();
    e->index = static_cast<int>(entries.size());
    e->kind = kind;
    e->object = &o;
    entries.push_back(std::move(e));
    return *entries.back();
  }

  // Whether components of one dynamic type are rigid bodies or box colliders, worked out once
  // per type (keyed by its type_info's address): a scene has tens of thousands of components
  // of a few dozen types, and most objects carry neither.
  struct Roles {
    bool body = false, box = false, follower = false;
  };
  std::unordered_map<const std::type_info*, Roles> roles;
  Roles rolesOf(const Component& c) {
    auto [it, fresh] = roles.try_emplace(&typeid(c));
    if (fresh)
      it->second = {dynamic_cast<const RigidBody*>(&c) != nullptr,
                    dynamic_cast<const BoxCollider*>(&c) != nullptr,
                    dynamic_cast<const PathFollower*>(&c) != nullptr};
    return it->second;
  }
  // Something on this object or above it moves it: a rigid body or a path follower.
  bool carried(const GameObject& o) {
    for (const GameObject* x = &o; x; x = x->parent())
      for (const auto& c : x->components()) {
        Roles r = rolesOf(*c);
        if (r.body || r.follower) return true;
      }
    return false;
  }

  void addEntries(GameObject& o) {
    RigidBody* rb = nullptr;
    bool boxes = false;
    for (const auto& c : o.components()) {
      Roles r = rolesOf(*c);
      if (r.body && !rb) rb = static_cast<RigidBody*>(c.get());
      boxes |= r.box;
    }
    if (!rb && !boxes) return;  // most objects: no walk up the tree for them
    bool moves = carried(o);
    // The box colliders in the order get<BoxCollider>(n) counts them.
    auto eachBox = [&](auto&& f) {
      for (const auto& c : o.components())
        if (rolesOf(*c).box) f(static_cast<BoxCollider*>(c.get()));
    };
    if (rb) {
      Entry& h = newEntry(Kind::Hull, o);
      h.rb = rb;
      h.vc = o.get<VehicleController>();
      eachBox([&](BoxCollider* b) {
        if (!b->isTrigger) h.solids.push_back(b);
      });
      h.motion = rb->isKinematic ? Motion::Kinematic : Motion::Dynamic;
    }
    eachBox([&](BoxCollider* b) {
      if (!b->isTrigger && rb) return;  // part of the hull
      Entry& e = newEntry(b->isTrigger ? Kind::Trigger : Kind::Solid, o);
      e.box = b;
      e.motion = moves ? Motion::Kinematic : Motion::Static;
    });
  }

  std::vector<Part> hullParts(const Entry& e) const {
    std::vector<Part> parts;
    for (BoxCollider* b : e.solids) parts.push_back({b->enabled(), b->sphere, b->center, b->size});
    return parts;
  }

  // Makes the Bullet object of an entry (not yet in the world).
  void make(Entry& e, const Pose& pose) {
    release(e);
    e.children.clear();
    e.offset = btTransform::getIdentity();
    if (e.kind == Kind::Hull) {
      makeHull(e, pose);
    } else {
      e.builtScale = pose.s;
      e.builtCenter = e.box->center;
      e.builtSize = e.box->size;
      e.builtSphere = e.box->sphere;
      e.shape = colliderShape(*e.box, absv(mul(e.box->size, pose.s)));
      e.offset.setOrigin(toBt(mul(e.box->center, pose.s)));
      if (e.kind == Kind::Trigger) {
        auto g = std::make_unique<btGhostObject>();
        g->setCollisionShape(e.shape.get());
        g->setCollisionFlags(g->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        e.co = std::move(g);
      } else {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, e.shape.get());
        e.co = std::make_unique<btRigidBody>(info);
      }
      if (e.motion == Motion::Kinematic)
        e.co->setCollisionFlags(e.co->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      else
        e.co->setCollisionFlags(e.co->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    }
    if (!e.co) {
      see(e);
      e.placed = true;
      return;
    }
    e.co->setUserIndex(e.index);
    place(e, pose, true);
  }

  void makeHull(Entry& e, const Pose& pose) {
    e.parts = hullParts(e);
    e.builtScale = pose.s;
    if (e.vc) {
      VehicleSetup s = vehicleSetup(*e.vc);
      float top = 2 * s.hullHalf.y;
      float half = std::max((top - s.hullBottom) / 2, 0.1f);
      auto compound = std::make_unique<btCompoundShape>();
      auto box = boxShape({s.hullHalf.x, half, s.hullHalf.z});
      btTransform t = btTransform::getIdentity();
      t.setOrigin(btVector3(0, s.hullBottom + half - s.comHeight, 0));
      compound->addChildShape(t, box.get());
      e.children.push_back(std::move(box));
      e.shape = std::move(compound);
      e.offset.setOrigin(btVector3(0, s.comHeight, 0));
      e.mass = s.mass;
    } else {
      std::vector<const BoxCollider*> on;
      for (BoxCollider* b : e.solids)
        if (b->enabled()) on.push_back(b);
      if (on.empty()) return;  // nothing solid: the object is moved but never collides
      if (on.size() == 1) {
        e.shape = colliderShape(*on[0], absv(mul(on[0]->size, pose.s)));
        e.offset.setOrigin(toBt(mul(on[0]->center, pose.s)));
      } else {
        auto compound = std::make_unique<btCompoundShape>();
        for (const BoxCollider* b : on) {
          auto box = colliderShape(*b, absv(mul(b->size, pose.s)));
          btTransform t = btTransform::getIdentity();
          t.setOrigin(toBt(mul(b->center, pose.s)));
          compound->addChildShape(t, box.get());
          e.children.push_back(std::move(box));
        }
        e.shape = std::move(compound);
      }
      e.mass = e.rb->mass > 0 ? e.rb->mass : 1.0f;
    }
    e.inertia = btVector3(0, 0, 0);
    e.shape->calculateLocalInertia(e.mass, e.inertia);
    bool kinematic = e.rb->isKinematic;
    btRigidBody::btRigidBodyConstructionInfo info(kinematic ? 0 : e.mass, nullptr, e.shape.get(),
                                                  kinematic ? btVector3(0, 0, 0) : e.inertia);
    info.m_angularDamping = 0.2f;
    auto body = std::make_unique<btRigidBody>(info);
    if (kinematic)
      body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    e.kinematicNow = kinematic;
    e.motion = kinematic ? Motion::Kinematic : Motion::Dynamic;
    e.co = std::move(body);
    if (e.vc) {
      Entry* self = &e;
      e.vehicle = std::make_unique<PhysicsVehicle>(
          *dyn, *e.body(), vehicleSetup(*e.vc),
          [this, self](const btCollisionObject* co) {
            Entry* other = entryOf(co);
            return !other || related(other->object, self->object);
          },
          [this](const btCollisionObject* co) {
            // Road surface is a collider on an object that draws a road.
            Entry* other = entryOf(co);
            if (!other || !other->object) return false;
            for (int n = 0; Mesh* m = other->object->get<Mesh>(n); ++n)
              if (m->shape == "road") return true;
            return false;
          });
    }
  }

  // Puts the Bullet object where the scene object is; `jump` also clears kinematic motion.
  void place(Entry& e, const Pose& pose, bool jump) {
    btTransform t(toBt(pose.q), toBt(pose.p));
    t = t * e.offset;
    e.co->setWorldTransform(t);
    e.movedAt = steps;
    if (jump) e.co->setInterpolationWorldTransform(t);
    if (e.inWorld && e.motion == Motion::Static) dyn->updateSingleAabb(e.co.get());
    see(e);
    e.placed = true;
  }

  void add(Entry& e) {
    if (!e.co || e.inWorld) return;
    dyn->changed();
    if (btRigidBody* b = e.body()) {
      dyn->addRigidBody(b, 1, -1);
    } else {
      dyn->addCollisionObject(e.co.get(), 1, -1);
    }
    if (e.motion == Motion::Static) {
      e.co->forceActivationState(ISLAND_SLEEPING);
    } else if (e.motion == Motion::Kinematic || e.vc) {
      e.co->forceActivationState(DISABLE_DEACTIVATION);
    } else {
      e.co->activate(true);
    }
    if (e.vehicle && e.motion == Motion::Dynamic) {
      e.vehicle->attach();
      e.vehicle->resetSuspension();
    }
    e.inWorld = true;
  }

  void remove(Entry& e) {
    if (!e.inWorld) return;
    dyn->changed();
    if (e.vehicle) e.vehicle->detach();
    if (btRigidBody* b = e.body())
      dyn->removeRigidBody(b);
    else
      dyn->removeCollisionObject(e.co.get());
    e.inWorld = false;
  }

  void release(Entry& e) {
    remove(e);
    e.vehicle.reset();
    e.co.reset();
    e.shape.reset();
    e.children.clear();
    e.placed = false;
  }

  // ---- before a step: the scene's state goes into Bullet ---------------------------------------

  bool wanted(Entry& e) const {
    const GameObject& o = *e.object;
    // Most colliders of a scene sit in inactive subtrees (the other levels): their walk up
    // the tree is redone only when something's activity changed.
    if (e.activeAt != GameObject::hierarchyEpoch()) {
      e.active = o.activeInHierarchy();
      e.activeAt = GameObject::hierarchyEpoch();
    }
    if (o.destroyed() || !e.active) return false;
    return !e.box || e.box->enabled();
  }

  // A collider on an object without a rigid body moved: from now on it is kinematic.
  void becomeKinematic(Entry& e) {
    bool was = e.inWorld;
    remove(e);
    e.motion = Motion::Kinematic;
    int flags = e.co->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT;
    e.co->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (btRigidBody* b = e.body()) b->setMassProps(0, btVector3(0, 0, 0));
    if (was) add(e);
  }

  // The game held or released a rigid body through its kinematic flag.
  void switchKinematic(Entry& e, bool kinematic) {
    btRigidBody* b = e.body();
    bool was = e.inWorld;
    remove(e);
    if (kinematic) {
      b->setMassProps(0, btVector3(0, 0, 0));
      b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      e.motion = Motion::Kinematic;
    } else {
      b->setCollisionFlags(b->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
      b->setMassProps(e.mass, e.inertia);
      e.motion = Motion::Dynamic;
    }
    b->updateInertiaTensor();
    // Held, the body stands still where it is; released, it starts from rest.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setInterpolationWorldTransform(b->getWorldTransform());
    b->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    b->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    b->clearForces();
    e.kinematicNow = kinematic;
    e.movedAt = steps;  // Bullet moved it while it was dynamic
    if (was) add(e);
  }

  // World poses are computed once per object and step: several colliders share them.
  GameObject* posed = nullptr;
  Pose lastPose;
  const Pose& poseOf(Entry& e) {
    GameObject& o = *e.object;
    if (posed == &o) return lastPose;
    posed = &o;
    const GameObject* chain[kPoseDepth];
    uint64_t sums[kPoseDepth];
    int n = 0;
    for (const GameObject* x = &o; x && n < kPoseDepth; x = x->parent()) chain[n++] = x;
    if (n == 1 || chain[n - 1]->parent()) {
      lastPose = worldPose(o);  // no ancestor, or more than the pose is made of
      return lastPose;
    }
    sums[n - 1] = chain[n - 1]->transform().version();
    for (int i = n - 2; i >= 0; --i) sums[i] = sums[i + 1] + chain[i]->transform().version();
    // Another hierarchy may have another chain: the search starts again at the parent.
    const bool same = e.aboveAt == GameObject::hierarchyEpoch();
    int level = same ? std::min(e.aboveLevel, n - 1) : 1;
    Pose pose;
    int from = n - 1;
    if (same && level == e.aboveLevel && sums[level] == e.aboveVersions) {
      pose = e.above;
      from = level - 1;
    } else {
      if (same && level == e.aboveLevel) level = std::min(level + 1, n - 1);
      e.aboveLevel = level;
      e.aboveVersions = sums[level];
      e.aboveAt = GameObject::hierarchyEpoch();
    }
    for (int i = from; i >= 0; --i) {
      pose = below(pose, chain[i]->transform());
      if (i == level && from != level - 1) e.above = pose;
    }
    lastPose = pose;
    return lastPose;
  }

  bool partsChanged(const Entry& e) const {
    if (e.kind == Kind::Hull) return !e.vc && !(hullParts(e) == e.parts);
    return !(e.box->center == e.builtCenter) || !(e.box->size == e.builtSize) ||
           e.box->sphere != e.builtSphere;
  }

  void sync(Entry& e) {
    if (!wanted(e)) {
      remove(e);
      return;
    }
    bool moved = !unmoved(e);
    bool changed = partsChanged(e);
    if (!moved && !changed) {
      if (!e.co) return;  // a rigid body without solid colliders: nothing to simulate
      // Kinematic bodies passing by wake static ones; awake, their bounds are redone each step.
      if (e.inWorld && e.motion == Motion::Static && e.co->getActivationState() != ISLAND_SLEEPING)
        e.co->setActivationState(ISLAND_SLEEPING);
    } else {
      Pose pose = poseOf(e);
      if (!e.co || changed || !(pose.s == e.builtScale)) {
        make(e, pose);
        if (e.co) add(e);
        return;
      }
      if (e.motion == Motion::Static) becomeKinematic(e);
      btVector3 before = e.co->getWorldTransform().getOrigin();
      btTransform t = btTransform(toBt(pose.q), toBt(pose.p)) * e.offset;
      bool jump = e.motion == Motion::Dynamic || t.getOrigin().distance(before) > kTeleport;
      place(e, pose, jump);
      if (e.motion == Motion::Dynamic) {
        e.co->activate(true);
        if (e.vehicle) e.vehicle->resetSuspension();
      }
    }
    if (e.kind == Kind::Hull && e.rb->isKinematic != e.kinematicNow)
      switchKinematic(e, e.rb->isKinematic);
    add(e);
  }

  // ---- after a step: Bullet's results go back into the scene ----------------------------------

  void writeBack(Entry& e) {
    if (e.kind != Kind::Hull || !e.inWorld) return;
    btRigidBody* b = e.body();
    if (e.motion != Motion::Dynamic) {
      e.rb->velocity = {};
      if (e.vc) e.vc->speed = 0;
      return;
    }
    e.rb->velocity = toVec(b->getLinearVelocity());
    if (e.vc) e.vc->speed = e.vehicle->forwardSpeed();
    if (!b->isActive()) return;
    btTransform t = b->getWorldTransform() * e.offset.inverse();
    Transform& tr = e.object->transform();
    tr.setPosition(toVec(t.getOrigin()));
    tr.setEulerAngles(toQuat(t.getRotation()).toEuler());
    see(e);
  }

  // `found` holds the volume pairs the near callback saw; solid pairs come from manifolds.
  void collectContacts() {
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
      int c = m->getNumContacts();
      if (c == 0) continue;
      Entry* a = entryOf(m->getBody0());
      Entry* b = entryOf(m->getBody1());
      if (!a || !b) continue;
      float depth = m->getContactPoint(0).getDistance();
      for (int k = 1; k < c; ++k) depth = std::min(depth, m->getContactPoint(k).getDistance());
      found.push_back({keyOf(a->index, b->index), depth});
    }
    std::sort(found.begin(), found.end(), [](const PairKey& x, const PairKey& y) {
      return x.key < y.key || (x.key == y.key && x.depth < y.depth);
    });

    // Leaves first, then enters and collision begins, each in scene order.
    batch.clear();
    now.clear();
    begins.clear();
    auto alive = [](const Entry* e) { return e && e->inWorld && !e->object->destroyed(); };
    auto at = [this](uint64_t k, bool high) {
      return entries[static_cast<size_t>(high ? highOf(k) : lowOf(k))].get();
    };
    auto isTrigger = [&](uint64_t k) {
      return at(k, false)->kind == Kind::Trigger || at(k, true)->kind == Kind::Trigger;
    };
    auto contact = [&](ContactKind kind, uint64_t k) {
      return Contact{kind, at(k, false)->object->id(), at(k, true)->object->id()};
    };
    size_t i = 0, j = 0;
    while (i < touching.size() || j < found.size()) {
      if (j < found.size() && j > 0 && found[j].key == found[j - 1].key) {
        ++j;  // one pair in several manifolds (compound hulls)
        continue;
      }
      bool hasOld = i < touching.size() && (j >= found.size() || touching[i].key <= found[j].key);
      bool hasNew = j < found.size() && (i >= touching.size() || found[j].key <= touching[i].key);
      if (hasOld && hasNew) {
        // Still touching, within the contact threshold (or not looked at: asleep).
        now.push_back({touching[i].key, kCollisionGrace});
        ++i;
        ++j;
      } else if (hasOld) {
        Touch t = touching[i++];
        Entry* a = at(t.key, false);
        Entry* b = at(t.key, true);
        // Deactivating, disabling or destroying reports no leave.
        if (!alive(a) || !alive(b)) continue;
        if (isTrigger(t.key)) {
          batch.push_back(contact(ContactKind::Leave, t.key));
        } else if (t.grace > 0) {
          now.push_back({t.key, t.grace - 1});
        }
      } else {
        const PairKey& f = found[j++];
        if (f.depth > 0) continue;  // near, not yet overlapping, or asleep
        if (!alive(at(f.key, false)) || !alive(at(f.key, true))) continue;
        now.push_back({f.key, kCollisionGrace});
        begins.push_back(
            contact(isTrigger(f.key) ? ContactKind::Enter : ContactKind::Collide, f.key));
      }
    }
    touching.swap(now);
    undelivered.insert(undelivered.end(), batch.begin(), batch.end());
    undelivered.insert(undelivered.end(), begins.begin(), begins.end());
  }

  // After a step that visited every entry: the entries in the scene, and what is above them.
  void makeLive() {
    live.clear();
    ++lives;
    for (auto& e : entries) {
      if (!e || e->object->destroyed() || !e->active) continue;
      nodeOf(e->object).places.push_back(static_cast<uint32_t>(live.size()));
      live.push_back({e.get(), false});
    }
    liveAt = GameObject::hierarchyEpoch();
    noticesRead = EngineAccess::noticeCount();
    for (Watch& w : live) settle(w);
    listUnsettled();
  }

  // The object's node, linked under its parent's up to one that was linked already. Kept, not
  // dropped, from one making to the next: the hierarchy changes many times a level, over
  // mostly the same objects.
  Node& nodeOf(const GameObject* o) {
    Node& n = under[reinterpret_cast<uintptr_t>(o)];
    if (n.made == lives) return n;
    n.made = lives;
    n.places.clear();
    n.below.clear();
    Node* child = &n;
    for (const GameObject* x = o->parent(); x; x = x->parent()) {
      Node& up = under[reinterpret_cast<uintptr_t>(x)];
      bool linked = up.made == lives;
      if (!linked) {
        up.made = lives;
        up.places.clear();
        up.below.clear();
      }
      up.below.push_back(child);
      if (linked) break;
      child = &up;
    }
    return n;
  }

  // The places of the live entries at or under a noticed object, whose node this is.
  void dueUnder(Node& top) {
    if (top.below.empty()) {
      due.insert(due.end(), top.places.begin(), top.places.end());
      return;
    }
    // The same objects move step after step: what is under one is gathered once.
    if (top.flat != lives) {
      top.all.clear();
      walk.assign(1, &top);
      while (!walk.empty()) {
        const Node* n = walk.back();
        walk.pop_back();
        top.all.insert(top.all.end(), n->places.begin(), n->places.end());
        walk.insert(walk.end(), n->below.begin(), n->below.end());
      }
      top.flat = lives;
    }
    due.insert(due.end(), top.all.begin(), top.all.end());
  }

  // Whether the entry's sync could do something next step with no notice: a rigid body, or a
  // collider that is switched off, out of the world or unplaced.
  void settle(Watch& w) const {
    const Entry& e = *w.e;
    w.always = e.kind == Kind::Hull || !e.inWorld || !e.placed || e.seenAt != liveAt ||
               !noNaN(e.builtCenter) || !noNaN(e.builtSize) || !e.box->enabled();
  }

  void listUnsettled() {
    unsettled.clear();
    for (size_t i = 0; i < live.size(); ++i)
      if (live[i].always) unsettled.push_back(static_cast<uint32_t>(i));
  }

  void syncAll() {
    const uint64_t notices = EngineAccess::noticeCount();
    if (liveAt != GameObject::hierarchyEpoch() ||
        notices - noticesRead > EngineAccess::noticeRoom()) {
      // Something's activity, parent or existence changed, or too much moved to tell what:
      // every entry is looked at.
      for (auto& e : entries)
        if (e) sync(*e);
      makeLive();
      return;
    }
    due.assign(unsettled.begin(), unsettled.end());
    for (uint64_t i = noticesRead; i < notices; ++i) {
      auto it = under.find(EngineAccess::noticed(i));
      if (it != under.end() && it->second.made == lives) dueUnder(it->second);
    }
    noticesRead = notices;
    // Synced in scene order, as a visit of every entry would.
    std::sort(due.begin(), due.end());
    due.erase(std::unique(due.begin(), due.end()), due.end());
    bool changed = false;
    for (uint32_t i : due) {
      Watch& w = live[i];
      sync(*w.e);
      bool was = w.always;
      settle(w);
      changed |= was != w.always;
    }
    if (changed) listUnsettled();
  }

  void fixedStep() {
    posed = nullptr;
    syncAll();
    posed = nullptr;
    const float dt = static_cast<float>(kPhysicsStep);
    for (Entry* e : hulls)
      if (e->vehicle && e->vehicle->attached()) e->vehicle->drive(*e->vc, dt);
    found.clear();
    touchingKeys.assign(touching);
    stepping = this;
    dyn->stepSimulation(dt, 0, dt);
    stepping = nullptr;
    ++steps;
    for (Entry* e : hulls) writeBack(*e);
    collectContacts();
  }

  // The object and everything under it are about to be freed.
  void forget(GameObject& gone) {
    for (auto& e : entries) {
      if (!e) continue;
      bool under = false;
      for (GameObject* x = e->object; x && !under; x = x->parent()) under = x == &gone;
      if (!under) continue;
      int index = e->index;
      release(*e);
      std::erase(hulls, e.get());
      e.reset();
      liveAt = 0;
      std::erase_if(touching, [index](const Touch& t) {
        return lowOf(t.key) == index || highOf(t.key) == index;
      });
    }
  }
};

BulletPhysics::BulletPhysics() : impl_(std::make_unique<Impl>()) {}
BulletPhysics::~BulletPhysics() = default;

void BulletPhysics::sceneLoaded(World& world) {
  impl_->build(world);
}
void BulletPhysics::sceneUnloading(World&) {
  impl_->clear();
}
void BulletPhysics::objectDestroyed(World&, GameObject& object) {
  impl_->forget(object);
}

void BulletPhysics::step(World& world, double gameDt) {
  if (!impl_->built) impl_->build(world);
  if (gameDt <= 0) return;
  impl_->acc += gameDt;
  int n = 0;
  while (impl_->acc + kStepTolerance >= kPhysicsStep) {
    if (n == kMaxStepsPerFrame) {
      impl_->acc = 0;
      break;
    }
    impl_->acc -= kPhysicsStep;
    impl_->fixedStep();
    ++n;
  }
}

void BulletPhysics::takeContacts(std::vector<Contact>& batch) {
  batch.insert(batch.end(), impl_->undelivered.begin(), impl_->undelivered.end());
  impl_->undelivered.clear();
}

std::optional<float> BulletPhysics::rayCast(const Vec3& from, const Vec3& to,
                                            const GameObject* ignore) {
  if (!impl_->dyn) return std::nullopt;
  struct Closest : btCollisionWorld::ClosestRayResultCallback {
    const Impl* impl;
    const GameObject* ignore;
    Closest(const btVector3& a, const btVector3& b, const Impl* i, const GameObject* g)
        : ClosestRayResultCallback(a, b), impl(i), ignore(g) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      const Entry* e = impl->entryOf(co);
      if (!e || e->kind == Kind::Trigger || !e->inWorld) return false;
      for (const GameObject* x = e->object; x; x = x->parent())
        if (x == ignore) return false;
      return ClosestRayResultCallback::needsCollision(proxy);
    }
  };
  btVector3 a(from.x, from.y, from.z), b(to.x, to.y, to.z);
  Closest hit(a, b, impl_.get(), ignore);
  impl_->dyn->rayTest(a, b, hit);
  if (!hit.hasHit()) return std::nullopt;
  return static_cast<float>(hit.m_closestHitFraction);
}

int64_t BulletPhysics::steps() const {
  return impl_->steps;
}
int BulletPhysics::collisionObjects() const {
  return impl_->dyn ? impl_->dyn->getNumCollisionObjects() : 0;
}
int BulletPhysics::touchingPairs() const {
  return static_cast<int>(impl_->touching.size());
}

}  // namespace kb
