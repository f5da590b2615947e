#pragma once
// References to scene objects and their components. A reference names its target by handle,
// so one to a destroyed object (or to an object of a scene that has gone) reads as empty.
// Using an empty reference throws RefError; the engine catches it where it called the game
// (start, update, contact, button, sequence step), prints one line and goes on.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kb {

class GameObject;
class Component;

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

// Resolves a handle against the running world; nullptr once the object is gone.
GameObject* resolveObject(ObjectId id);
ObjectId idOf(const GameObject& object);

// index: the list position for an entry of a list field ("levels[3]"), else -1.
[[noreturn]] void throwEmpty(const char* field, const Component* owner = nullptr, long index = -1);

// Tests: told of every read and write of a reference, by the field's owner, name and list
// position (-1 for a single reference), so they can tell which fields a run reads. Never set in
// the game.
enum class RefAccess {
  Look,      // get() or a test for empty: the code may go another way when it is empty
  Use,       // dereferenced, or a list position taken, and there
  UseEmpty,  // dereferenced while empty, or a list position that does not exist
  Write,     // given a new target (or none)
};
inline void (*refUseHook)(const Component* owner, const char* field, long index,
                          RefAccess access) = nullptr;

// T is GameObject, a component type or a behaviour type.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) { assign(target); }
  Ref(T& target) { assign(&target); }
  // Assigning another reference takes its target and keeps this field's name.
  Ref(const Ref& o) : id_(o.id_), ptr_(o.ptr_), name_(nullptr) {}
  Ref& operator=(const Ref& o) {
    id_ = o.id_;
    ptr_ = o.ptr_;
    if (refUseHook) refUseHook(owner_, name_, index_, RefAccess::Write);
    return *this;
  }
  Ref& operator=(T* target) {
    assign(target);
    if (refUseHook) refUseHook(owner_, name_, index_, RefAccess::Write);
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    id_ = {};
    ptr_ = nullptr;
    if (refUseHook) refUseHook(owner_, name_, index_, RefAccess::Write);
    return *this;
  }

  T* get() const {
    if (refUseHook) refUseHook(owner_, name_, index_, RefAccess::Look);
    return peek();
  }
  explicit operator bool() const { return get() != nullptr; }
  T& operator*() const { return deref(); }
  T* operator->() const { return &deref(); }
  T& deref() const {
    T* p = peek();
    if (refUseHook) refUseHook(owner_, name_, index_, p ? RefAccess::Use : RefAccess::UseEmpty);
    if (!p) throwEmpty(name_, owner_, index_);
    return *p;
  }
  bool operator==(const Ref& o) const { return get() == o.get(); }

  void setName(const char* name) { name_ = name; }
  const char* name() const { return name_; }
  // The component whose field this is, so a failed use names it.
  void setOwner(const Component* owner) { owner_ = owner; }
  const Component* owner() const { return owner_; }
  void setIndex(long index) { index_ = index; }  // its place, for an entry of a list field

 private:
  void assign(T* target);
  T* peek() const { return resolveObject(id_) ? ptr_ : nullptr; }
  ObjectId id_;
  T* ptr_ = nullptr;
  const char* name_ = nullptr;
  const Component* owner_ = nullptr;
  long index_ = -1;
};

// A list field: out-of-range positions end the operation like an empty reference.
template <class T>
class RefList {
 public:
  std::vector<Ref<T>> items;
  Ref<T>& operator[](long i) {
    bool there = i >= 0 && static_cast<size_t>(i) < items.size();
    if (refUseHook) refUseHook(owner_, name_, i, there ? RefAccess::Use : RefAccess::UseEmpty);
    if (!there) throwEmpty(name_, owner_, i);
    return items[static_cast<size_t>(i)];
  }
  size_t size() const { return items.size(); }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  void setName(const char* name) { name_ = name; }
  const char* name() const { return name_; }
  void setOwner(const Component* owner) { owner_ = owner; }
  const Component* owner() const { return owner_; }

 private:
  const char* name_ = nullptr;
  const Component* owner_ = nullptr;
};

}  // namespace kb
