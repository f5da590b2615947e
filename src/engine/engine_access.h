#pragma once
// The engine's side of the platform classes: building the tree, the rotation cache, sound
// playback state and the references' field records. Game code never includes this; what it
// reaches here is private in src/platform/.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/pathfollower.h"
#include "platform/ref.h"

namespace kb {

struct EngineAccess {
  // ---- objects
  static std::unique_ptr<GameObject> makeObject(std::string name, ObjectId id) {
    return std::unique_ptr<GameObject>(new GameObject(std::move(name), id));
  }
  static void setParent(GameObject& o, GameObject* parent) { o.setParent(parent); }
  static Component& add(GameObject& o, std::unique_ptr<Component> c) { return o.add(std::move(c)); }
  // Room for the components and children a scene entry will give the object: its lists are
  // made once at their size instead of growing.
  static void reserve(GameObject& o, size_t components, size_t children) {
    o.components_.reserve(components);
    o.children_.reserve(children);
  }
  // The active flag as scene data sets it: nothing starts or stops.
  static void setActiveQuiet(GameObject& o, bool active) { o.setActiveQuiet(active); }
  static void markDestroyed(GameObject& o) { o.markDestroyed(); }
  static void markStarted(Behaviour& b) { b.started_ = true; }

  // ---- transforms
  static Quat localRotation(const Transform& t) { return t.localRotation(); }
  // The change notices: how many so far, and the address of the object of notice i, good
  // while fewer than noticeRoom() have come since.
  static uint64_t noticeCount() { return GameObject::noticeCount_; }
  static uintptr_t noticed(uint64_t i) { return GameObject::notices_[i % GameObject::kNotices]; }
  static constexpr uint64_t noticeRoom() { return GameObject::kNotices; }
  // Counts the changes of watched transforms, from the moment they are watched.
  static void watch(const Transform& t) { t.watched_ = true; }
  static uint64_t watchedChanges() { return Transform::watchedTouches_; }

  // ---- path followers: room ahead in the queue, as the frame's pass over them set it
  static void setRoom(PathFollower& f, uint64_t pass, float room) {
    f.room_ = room;
    f.roomPass_ = pass;
  }
  static const float* room(const PathFollower& f, uint64_t pass) {
    return f.roomPass_ == pass ? &f.room_ : nullptr;
  }

  // ---- sounds: real time of the last Play (-1 when stopped), the clip's length in seconds
  static double startedAt(const SoundSource& s) { return s.startedAt_; }
  static void setStartedAt(SoundSource& s, double t) { s.startedAt_ = t; }
  static float length(const SoundSource& s) { return s.length_; }
  static void setLength(SoundSource& s, float seconds) { s.length_ = seconds; }

  // ---- references
  static ObjectId idOf(const RefCore& r) { return r.id_; }
  // The field a reference fills, as the loader named it; name nullptr when it is no field.
  struct Field {
    const char* name = nullptr;
    const Component* owner = nullptr;
    long index = -1;
  };
  static Field fieldOf(const RefCore& r);
  static Field fieldOf(uint32_t field);
  // Tests: told of every read and write of a reference field, by the field's owner, name and
  // list position (-1 for a single reference). While set, references resolve through a
  // tracing lookup; unset, they pay nothing for it.
  using RefHook = void (*)(const Component* owner, const char* field, long index, RefAccess);
  static void setRefHook(RefHook hook);
  static RefHook refHook();
};

// The handle lookup behind every use of a reference (the world's objects, none without one).
GameObject* resolveRef(ObjectId id, uint32_t field, RefAccess access);

}  // namespace kb
