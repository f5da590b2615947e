#pragma once
// Scene objects and the engine components they carry.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"

namespace kb {

class GameObject;
class Reflect;
struct EngineAccess;  // the engine's way to the building and bookkeeping kept private here

// Everything attached to an object: engine components and game behaviours.
class Component {
 public:
  virtual ~Component() = default;
  GameObject& gameObject() const { return *object_; }
  // The name scene data uses for this kind ("BoxCollider", "Endpoint", ...).
  virtual const char* kind() const = 0;
  // Lists the fields scene data may fill (and, for behaviours, the bindable operations).
  virtual void reflect(Reflect&) {}

 protected:
  void noticeChange() const;  // tells physics to look at this object again

 private:
  friend class GameObject;
  GameObject* object_ = nullptr;
};

// Position and rotation relative to the parent. The Euler angles are kept exactly as set.
class Transform {
 public:
  const Vec3& localPosition() const { return position_; }
  const Vec3& localEulerAngles() const { return euler_; }
  const Vec3& localScale() const { return scale_; }
  void setLocalPosition(const Vec3& p) {
    position_ = p;
    touched();
  }
  void setLocalEulerAngles(const Vec3& e) {
    euler_ = e;
    touched();
  }
  void setLocalScale(const Vec3& s) {
    scale_ = s;
    touched();
  }
  // Counts every change of the local position, rotation or scale (also a change to the same
  // value): while it and the parents' read the same, the object has not moved.
  uint64_t version() const { return version_; }

  Vec3 position() const;  // world space
  void setPosition(const Vec3& world);
  Quat rotation() const;  // world space
  Vec3 eulerAngles() const;
  void setEulerAngles(const Vec3& world);  // kept exactly when the parent is not rotated
  // Turns about the object's own axes: z, then x, then y, composed onto the local rotation.
  void rotate(const Vec3& degrees);
  Vec3 forward() const { return rotation().rotate({0, 0, 1}); }

 private:
  friend class GameObject;
  friend struct EngineAccess;
  void touched();  // every change of the local pose goes through here
  // Brings the kept world pose of this transform and of its parents up to date and returns it:
  // poses are asked for far more often than they change, and a chain's walk composes every
  // parent again.
  const Transform& world() const;
  void compose(const Transform* parent) const;  // this one's world pose on its parent's
  // The quaternion of the Euler angles, kept with the angles it was made from: most objects
  // never turn, and their rotation is asked for every step by everything below them.
  Quat localRotation() const {
    if (!sameBits(rotationOf_, euler_)) {
      rotation_ = Quat::fromEuler(euler_);
      rotationOf_ = euler_;
    }
    return rotation_;
  }
  // Word by word: a library call for twelve bytes costs more than the rest of the check.
  static bool sameBits(const Vec3& a, const Vec3& b) {
    uint32_t x[3], y[3];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
  }
  GameObject* owner_ = nullptr;
  Vec3 position_;
  Vec3 euler_;
  Vec3 scale_{1, 1, 1};
  uint64_t version_ = 0;
  mutable Vec3 rotationOf_;  // the angles rotation_ is of: none turns to no rotation
  mutable Quat rotation_;
  // The world pose as last composed, good while version_ reads `of` and the parent's pose is
  // the one it was composed on. Stamps are never reused, so a parent changed for another one,
  // or recomposed, shows as a different stamp. Made at the first ask: most objects of a scene
  // sit in levels that are switched off and are never asked for their pose.
  struct KeptPose {
    Vec3 position;
    Quat rotation;
    uint64_t of = 0;
    uint64_t parent = 0;  // the parent's stamp then, 0 without a parent
    uint64_t stamp = 0;
    bool unscaled = true;            // every scale from here to the root is one
    Vec3 posedPosition, posedEuler;  // the local values the pose was composed of
  };
  mutable std::unique_ptr<KeptPose> kept_;
  static uint64_t stampOf(const Transform* t) { return t && t->kept_ ? t->kept_->stamp : 0; }
  static inline uint64_t poseStamps_ = 0;
  // Set by the engine on transforms whose changes it keeps count of (the points of paths): while
  // the count reads the same, none of them changed.
  mutable bool watched_ = false;
  static inline uint64_t watchedTouches_ = 0;
};

class GameObject {
 public:
  const std::string& name() const { return name_; }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) {
    tag_ = std::move(t);
    ++hierarchyEpoch_;
  }
  bool activeSelf() const { return active_; }
  // Asked for every behaviour, follower and collider each frame, while the tree seldom changes:
  // the answer kept since the last change is read here, without a call.
  bool activeInHierarchy() const {
    return activeAt_ == hierarchyEpoch_ ? activeInHierarchy_ : findActiveInHierarchy();
  }
  void SetActive(bool active);
  // Takes effect at the end of the frame; from now on the object reports no new contacts
  // and its timed sequences end.
  void Destroy();
  bool destroyed() const { return destroyed_; }

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  GameObject* child(const std::string& name) const;
  std::string path() const;  // "Canvas/LevelFail"

  // The n-th component of that type on this object (n counts only that type), or nullptr.
  template <class T>
  T* get(int n = 0) const {
    // Components are only ever added: an answer holds while the object has as many as then.
    Found& f = found(serial_, &typeid(T), n);
    if (f.serial == serial_ && f.type == &typeid(T) && f.n == n && f.count == components_.size())
      return static_cast<T*>(const_cast<void*>(f.component));
    T* t = search<T>(n);
    f = {serial_, &typeid(T), n, components_.size(), t};
    return t;
  }
  // Like get(), but a missing component ends the operation as an empty reference does.
  template <class T>
  T& need(const char* what) const {
    if (T* t = get<T>()) return *t;
    throwEmpty(what);
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  Component* componentOfKind(const std::string& kind, int n = 0) const;

  ObjectId id() const { return id_; }

  // Changes whenever any object's active flag, parent, tag or destruction changes: what was
  // read off the tree (activeInHierarchy(), the objects with a tag) holds while this reads the
  // same.
  static uint64_t hierarchyEpoch() { return hierarchyEpoch_; }
  // Changes whenever an object is made, given a parent or destroyed, but not with active flags
  // or tags: what was read off the shape of the tree (an object's children, which addresses are
  // whose) holds while this reads the same.
  static uint64_t structureEpoch() { return structureEpoch_; }

 private:
  // Building and bookkeeping, done by the engine (EngineAccess) only.
  friend struct EngineAccess;
  friend class Transform;
  friend class Component;
  GameObject(std::string name, ObjectId id) : name_(std::move(name)), id_(id) {
    transform_.owner_ = this;
    ++structureEpoch_;
  }
  void setParent(GameObject* parent);
  Component& add(std::unique_ptr<Component> c);
  bool findActiveInHierarchy() const;

  template <class T>
  T* search(int n) const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()))
        if (n-- == 0) return t;
    return nullptr;
  }
  // Answers of get(), by the object's serial number (never reused, unlike addresses and
  // handles), the type and n: the same few are asked for every frame, by physics and by every
  // behaviour, and each search casts every component the object has.
  struct Found {
    uint64_t serial = 0;  // 0: empty
    const std::type_info* type = nullptr;
    int n = 0;
    size_t count = 0;  // components_.size() then
    const void* component = nullptr;
  };
  static Found& found(uint64_t serial, const std::type_info* type, int n) {
    thread_local std::array<Found, 1024> answers;
    uint64_t h = (serial * 0x9E3779B97F4A7C15ull) ^ reinterpret_cast<uintptr_t>(type) ^
                 static_cast<uint64_t>(static_cast<uint32_t>(n)) << 7;
    h *= 0xBF58476D1CE4E5B9ull;
    return answers[(h >> 32) % answers.size()];
  }
  static inline std::atomic<uint64_t> serials_{0};
  void setActiveQuiet(bool a) {  // no start or sequence bookkeeping
    if (active_ != a) ++hierarchyEpoch_;
    active_ = a;
  }
  void markDestroyed() {
    destroyed_ = true;
    ++hierarchyEpoch_;
    ++structureEpoch_;
  }

  // The objects whose pose or collider changed, latest last: physics re-reads only the
  // colliders at or under these. Only addresses are kept, never followed; one that has been
  // overwritten before physics read it makes physics look at everything.
  static constexpr size_t kNotices = 1024;
  static void notice(const GameObject* o) {
    notices_[noticeCount_++ % kNotices] = reinterpret_cast<uintptr_t>(o);
  }
  static inline uint64_t noticeCount_ = 0;
  static inline std::array<uintptr_t, kNotices> notices_{};
  static inline uint64_t hierarchyEpoch_ = 1;
  static inline uint64_t structureEpoch_ = 1;
  std::string name_;
  std::string tag_;
  bool active_ = true;
  bool destroyed_ = false;
  // activeInHierarchy() as last worked out, good while the epoch reads activeAt_.
  mutable bool activeInHierarchy_ = false;
  mutable uint64_t activeAt_ = 0;
  ObjectId id_;
  uint64_t serial_ = ++serials_;
  Transform transform_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

inline void Component::noticeChange() const {
  if (object_) GameObject::notice(object_);
}

inline void Transform::touched() {
  ++version_;
  if (watched_) ++watchedTouches_;
  if (owner_) GameObject::notice(owner_);
}

inline Component* RefCore::component(RefAccess a) const {
  GameObject* o = object(a);
  if (!o || place_ >= o->components().size()) return nullptr;
  return o->components()[place_].get();
}

// ---- engine components ------------------------------------------------------------------

// A component that can be switched off on its own (colliders, labels, animators, ...).
class Toggle : public Component {
 public:
  bool enabled() const { return enabled_; }
  void setEnabled(bool e) {
    enabled_ = e;
    noticeChange();
  }

 protected:
  bool enabled_ = true;
};

class SoundSource : public Component {
 public:
  const char* kind() const override { return "SoundSource"; }
  void reflect(Reflect& r) override;
  void Play();  // from the start
  void Stop();
  bool isPlaying() const;
  bool loop = false;
  bool playOnStart = false;
  float volume = 1;
  float pitch = 1;
  // Heard from where the object is, relative to the main camera (distance, direction,
  // Doppler); otherwise heard as in the driver's seat, placed left or right by `pan`.
  bool spatial = false;
  float pan = 0;     // -1 left .. 1 right, for sources that are not spatial
  std::string clip;  // file under content/sounds/, without the extension

 private:
  // Playback state, kept by the engine and the audio back end (EngineAccess).
  friend struct EngineAccess;
  double startedAt_ = -1;  // real time of the last Play, -1 when stopped
  float length_ = 1;       // seconds, filled from the clip when the back end knows it
};

class Animator : public Toggle {
 public:
  const char* kind() const override { return "Animator"; }
  void reflect(Reflect& r) override;
  void SetBool(const std::string& flag, bool value) { flags[flag] = value; }
  bool GetBool(const std::string& flag) const {
    auto it = flags.find(flag);
    return it != flags.end() && it->second;
  }
  std::map<std::string, bool> flags;
  std::string motion;  // what the renderer shows while a flag is true ("walk", "bob", "door")
};

class RigidBody : public Component {
 public:
  const char* kind() const override { return "RigidBody"; }
  void reflect(Reflect& r) override;
  bool isKinematic = false;
  float mass = 1;
  Vec3 velocity;  // m/s, written by physics
};

class BoxCollider : public Toggle {
 public:
  const char* kind() const override { return "BoxCollider"; }
  void reflect(Reflect& r) override;
  bool isTrigger = false;
  // Solid as the sphere (or ellipsoid) a "sphere" mesh of this size draws, not the box.
  bool sphere = false;
  // Scene data sets these; code that changes one while the scene runs calls changed() after,
  // or physics keeps the old box.
  Vec3 center;
  Vec3 size{1, 1, 1};
  void changed() { noticeChange(); }
  // The ray against this box (or sphere) alone, up to maxDistance; false on a miss.
  bool Raycast(const Ray& ray, float maxDistance, RayHit& hit) const;
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
};

// Screen-space placement of UI elements: anchors in 0..1 of the parent rectangle,
// offset and size in reference pixels of a 1280x720 screen.
class RectTransform : public Component {
 public:
  const char* kind() const override { return "Rect"; }
  void reflect(Reflect& r) override;
  float anchor[2] = {0.5f, 0.5f};
  float pivot[2] = {0.5f, 0.5f};
  float offset[2] = {0, 0};
  float size[2] = {100, 100};
};

class Text : public Toggle {
 public:
  const char* kind() const override { return "Text"; }
  void reflect(Reflect& r) override;
  std::string text;
  float fontSize = 32;
  Color color;
};

class Image : public Toggle {
 public:
  const char* kind() const override { return "Image"; }
  void reflect(Reflect& r) override;
  Color color;
  std::string sprite;  // "lock", "panel", "circle", ... drawn by the front end
};

// One thing a button, or a path event, does when it fires.
struct Binding {
  // Setting: move a player setting to its next value (target: its key); Bind: wait for the key
  // or pad button an action is to have (target: the action, or "reset").
  enum class Op { Call, Activate, Deactivate, Load, Setting, Bind } op = Op::Call;
  std::string target;  // "Class.method" for Call; object path or scene name otherwise
  std::string object;  // optional: the object whose behaviour is called
  bool hasArg = false;
  int arg = 0;
  ObjectId resolved;  // filled by the loader
};

class Button : public Toggle {
 public:
  const char* kind() const override { return "Button"; }
  void reflect(Reflect& r) override;
  bool interactable = true;  // usable
  std::vector<Binding> onClick;
  std::vector<Binding> onDown;  // pointer goes down on the button
  std::vector<Binding> onUp;    // pointer released after a press on it
  std::string key;              // keyboard shortcut name ("Escape", "P", ...)
};

class Camera : public Toggle {
 public:
  const char* kind() const override { return "Camera"; }
  void reflect(Reflect& r) override;
  float depth = 0;
  float fov = 60;  // vertical, degrees
  float nearClip = 0.3f, farClip = 2000;
  Color background{0.55f, 0.7f, 0.9f, 1};
  // The ray from this camera through a screen point (pixels, origin top left).
  Ray ScreenPointToRay(float x, float y, float screenW, float screenH) const;
};

class Light : public Toggle {
 public:
  const char* kind() const override { return "Light"; }
  void reflect(Reflect& r) override;
  Color color;
  float intensity = 1;
  float ambient = 0.35f;
  std::string type = "directional";  // directional (sun or moon) or point (a street lamp)
  float range = 12;                  // m: how far a point light reaches
};

class Mesh : public Toggle {
 public:
  const char* kind() const override { return "Mesh"; }
  void reflect(Reflect& r) override;
  std::string shape = "box";  // box, cylinder, sphere, capsule, plane, road
  Vec3 size{1, 1, 1};
  Vec3 offset;
  Color color;
  // How the renderer treats it: "" painted, "glass" see-through, "lamp" glows when its `light`
  // role is on, "window" a building window (lit on evening runs).
  std::string material;
  // Lamps: when they glow. "brake", "indicatorLeft", "indicatorRight", "head" (evening runs),
  // "evening" (every evening run); read from the nearest vehicle above it.
  std::string light;
  // Wheels: "spin" turns about the axle with the nearest vehicle's speed; "steer" also turns
  // with its steering angle.
  std::string wheel;
};

}  // namespace kb
