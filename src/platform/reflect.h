#pragma once
// Field and operation lists of components and behaviours: the scene loader fills the fields
// from scene data, button bindings and path events call the operations by name.
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/ref.h"

namespace kb {

class Behaviour;

// A plain record inside a list field (CameraObject in a screenshot list, ...).
struct Record {
  virtual ~Record() = default;
  virtual void reflect(Reflect&) = 0;
};

// What the loader knows how to fill. One overload per field type; references are filled
// with an object or with the component of type T found on the object at the path. Every
// visit does nothing unless a visitor overrides it, so each visitor says only what it reads.
class Reflect {
 public:
  virtual ~Reflect() = default;
  virtual void field(const char*, bool&) {}
  virtual void field(const char*, int32_t&) {}
  virtual void field(const char*, float&) {}
  virtual void field(const char*, std::string&) {}
  virtual void field(const char*, Vec3&) {}
  virtual void field(const char*, Color&) {}
  virtual void field(const char*, float (&)[2]) {}
  virtual void field(const char*, std::vector<Binding>&) {}
  virtual void field(const char*, std::vector<Vec3>&) {}
  virtual void field(const char*, std::vector<std::string>&) {}

  // The component whose fields are visited, when the visitor knows it (the scene loader):
  // its references keep it, so a failed use names their owner.
  const Component* subject = nullptr;

  template <class T>
  void field(const char* name, Ref<T>& ref) {
    ref.nameField(name, subject, -1);
    refField(
        name, [&ref](GameObject* o) { return assignRef(ref, o); },
        [&ref]() { return target(ref); });
  }
  template <class T>
  void field(const char* name, RefList<T>& list) {
    list.name_ = name;
    if (subject) list.owner_ = subject;
    listField(
        name,
        [&list, name, owner = subject](size_t n) {
          list.items.assign(n, Ref<T>());
          // null entries too: using one names its place
          for (size_t i = 0; i < n; ++i) list.items[i].nameField(name, owner, static_cast<long>(i));
        },
        [&list, name, owner = subject](size_t i, GameObject* o) {
          list.items[i].nameField(name, owner, static_cast<long>(i));
          return assignRef(list.items[i], o);
        },
        [&list]() { return list.items.size(); },
        [&list](size_t i) { return target(list.items[i]); });
  }
  // A list of records, R derived from Record.
  template <class R>
  void field(const char* name, std::vector<R>& records) {
    recordCount(name, records.size());
    recordList(
        name, [&records](size_t n) { records.assign(n, R()); },
        [&records](size_t i) -> Record& { return records[i]; });
  }

  // Operations that bindings may call.
  virtual void method(const char*, std::function<void()>) {}
  virtual void method(const char*, std::function<void(int)>) {}

 protected:
  // The setter returns false when the object does not carry the referenced kind.
  using RefSetter = std::function<bool(GameObject*)>;
  // What a reference holds now: the object, and the component when it names one.
  struct Target {
    GameObject* object = nullptr;
    Component* component = nullptr;
  };
  // name, set(object), get()
  virtual void refField(const char*, const RefSetter&, const std::function<Target()>&) {}
  // name, resize(n), set(i, object), size(), get(i)
  virtual void listField(const char*, const std::function<void(size_t)>&,
                         const std::function<bool(size_t, GameObject*)>&,
                         const std::function<size_t()>&, const std::function<Target(size_t)>&) {}
  // name, resize(n), at(i)
  virtual void recordList(const char*, const std::function<void(size_t)>&,
                          const std::function<Record&(size_t)>&) {}
  // How many records the list holds now, told just before recordList (for visitors that read).
  virtual void recordCount(const char*, size_t) {}

 private:
  template <class T>
  static Target target(const Ref<T>& ref) {
    T* p = ref.get();
    if (!p) return {};
    if constexpr (std::is_same_v<T, GameObject>) {
      return {p, nullptr};
    } else {
      return {&p->gameObject(), p};
    }
  }
  template <class T>
  static bool assignRef(Ref<T>& ref, GameObject* o) {
    if (!o) {
      ref = nullptr;
      return true;
    }
    if constexpr (std::is_same_v<T, GameObject>) {
      ref = o;
      return true;
    } else {
      T* c = o->get<T>();
      ref = c;
      return c != nullptr;
    }
  }
};

}  // namespace kb
