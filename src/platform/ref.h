#pragma once
// References to scene objects and their components. A reference names its target by handle,
// so one to a destroyed object (or to an object of a scene that has gone) reads as empty.
// Using an empty reference throws RefError; the engine catches it where it called the game
// (start, update, contact, button, sequence step), prints one line and goes on.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace kb {

class GameObject;
class Component;
class Reflect;
struct EngineAccess;

// Slot index plus generation: a freed slot gets a new generation, so old handles fail.
struct ObjectId {
  uint32_t index = 0;
  uint32_t gen = 0;  // 0 never names a live object
  bool operator==(const ObjectId&) const = default;
};

struct RefError : std::runtime_error {
  std::string field;  // the field or list that was empty or too short, may be empty
  std::string owner;  // "Kind on path" of the component that holds it, when known
  RefError(std::string f, const std::string& what, std::string o = {})
      : std::runtime_error(what), field(std::move(f)), owner(std::move(o)) {}
};

// index: the list position for an entry of a list field ("levels[3]"), else -1.
[[noreturn]] void throwEmpty(const char* field, const Component* owner = nullptr, long index = -1);

// A list position that is not there: told to a test that follows the fields, then thrown.
[[noreturn]] void throwMissingEntry(const char* list, const Component* owner, long index);

// How a reference is met: its target asked for (Look: the code may go another way when it is
// empty), used (Use, UseEmpty when there was none) or replaced (Write). The engine traces
// these for tests; the game never sees them.
enum class RefAccess { Look, Use, UseEmpty, Write };

// The part of a reference that does not depend on its type. The field it fills (name, owner
// component, list position) is kept by the engine under `field_`, since only a failed use
// and the loader ever read it.
class RefCore {
 public:
  // Names a reference that is no field (a local), so that a failed use says what it was.
  void setName(const char* what) { nameField(what, nullptr, -1); }
  const char* name() const;  // the field's name, nullptr when it has none

 protected:
  RefCore() = default;
  RefCore(const RefCore& o) : id_(o.id_), place_(o.place_) {}  // a copy is no field
  RefCore& operator=(const RefCore&) = delete;
  ~RefCore() {
    if (field_) forget();
  }
  GameObject* object(RefAccess a) const { return resolver_(id_, field_, a); }
  Component* component(RefAccess a) const;  // in object.h, where objects are complete
  void take(const RefCore& o) {
    id_ = o.id_;
    place_ = o.place_;
    if (field_) written();
  }
  void point(const GameObject* o);
  void point(const Component* c);
  [[noreturn]] void throwUsedEmpty() const;

 private:
  friend class Reflect;
  friend struct EngineAccess;
  using Resolver = GameObject* (*)(ObjectId, uint32_t field, RefAccess);
  // The engine's handle lookup; its tracing twin while a test follows which fields run.
  static Resolver resolver_;
  void nameField(const char* name, const Component* owner, long index);
  void forget();
  void written() const;
  ObjectId id_;
  uint32_t place_ = 0;  // the component's position on its object
  uint32_t field_ = 0;  // 0: not a field (a copy, a local)
};

// T is GameObject, a component type or a behaviour type.
template <class T>
class Ref : public RefCore {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { point(target); }
  Ref(T& target) { point(&target); }
  // Assigning another reference takes its target and keeps this field's name.
  Ref(const Ref& o) = default;
  Ref& operator=(const Ref& o) {
    take(o);
    return *this;
  }
  Ref& operator=(T* target) {
    point(target);
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    point(static_cast<const GameObject*>(nullptr));
    return *this;
  }

  T* get() const { return peek(RefAccess::Look); }
  explicit operator bool() const { return get() != nullptr; }
  T& operator*() const { return deref(); }
  T* operator->() const { return &deref(); }
  T& deref() const {
    T* p = peek(RefAccess::Use);
    if (!p) throwUsedEmpty();
    return *p;
  }
  bool operator==(const Ref& o) const { return get() == o.get(); }

 private:
  T* peek(RefAccess a) const {
    if constexpr (std::is_same_v<T, GameObject>)
      return object(a);
    else
      return static_cast<T*>(component(a));
  }
};

// An id and two small numbers: the scene's components hold thousands.
static_assert(sizeof(Ref<GameObject>) == 16);

// A list field: out-of-range positions end the operation like an empty reference.
template <class T>
class RefList {
 public:
  std::vector<Ref<T>> items;
  Ref<T>& operator[](long i) {
    if (i < 0 || static_cast<size_t>(i) >= items.size()) throwMissingEntry(name_, owner_, i);
    return items[static_cast<size_t>(i)];
  }
  size_t size() const { return items.size(); }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }

 private:
  friend class Reflect;
  const char* name_ = nullptr;
  const Component* owner_ = nullptr;
};

}  // namespace kb
