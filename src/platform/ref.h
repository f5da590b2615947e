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

// Slot index plus generation: a freed slot gets a new generation, so old handles fail.
struct ObjectId {
  uint32_t index = 0;
  uint32_t gen = 0;  // 0 never names a live object
  bool operator==(const ObjectId&) const = default;
};

struct RefError : std::runtime_error {
  std::string field;  // the field or list that was empty or too short, may be empty
  RefError(std::string f, const std::string& what)
      : std::runtime_error(what), field(std::move(f)) {}
};

// Resolves a handle against the running world; nullptr once the object is gone.
GameObject* resolveObject(ObjectId id);
ObjectId idOf(const GameObject& object);

[[noreturn]] void throwEmpty(const char* field);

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
    return *this;
  }
  Ref& operator=(T* target) {
    assign(target);
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    id_ = {};
    ptr_ = nullptr;
    return *this;
  }

  T* get() const { return resolveObject(id_) ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T& operator*() const { return deref(); }
  T* operator->() const { return &deref(); }
  T& deref() const {
    T* p = get();
    if (!p) throwEmpty(name_);
    return *p;
  }
  bool operator==(const Ref& o) const { return get() == o.get(); }

  void setName(const char* name) { name_ = name; }
  const char* name() const { return name_; }

 private:
  void assign(T* target);
  ObjectId id_;
  T* ptr_ = nullptr;
  const char* name_ = nullptr;
};

// A list field: out-of-range positions end the operation like an empty reference.
template <class T>
class RefList {
 public:
  std::vector<Ref<T>> items;
  Ref<T>& operator[](long i) {
    if (i < 0 || static_cast<size_t>(i) >= items.size()) throwEmpty(name_);
    return items[static_cast<size_t>(i)];
  }
  size_t size() const { return items.size(); }
  auto begin() { return items.begin(); }
  auto end() { return items.end(); }
  void setName(const char* name) { name_ = name; }
  const char* name() const { return name_; }

 private:
  const char* name_ = nullptr;
};

}  // namespace kb
