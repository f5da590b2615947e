#pragma once
// Components of one object looked up once and kept. An object only ever gains components (the
// loader adds them, nothing takes one away), so what a look-up found stays true while the
// object is the same one and holds as many components as it did then; GameObject::get() pays a
// dynamic_cast for each component it passes, every time.
#include <cstddef>
#include <vector>

#include "platform/object.h"

namespace kb {

// The first component of type T on an object, as get<T>() finds it.
template <class T>
class FirstComponent {
 public:
  T* of(const GameObject& o) {
    if (&o != object_ || !(o.id() == id_) || o.components().size() != count_) {
      object_ = &o;
      id_ = o.id();
      count_ = o.components().size();
      found_ = o.get<T>();
    }
    return found_;
  }

 private:
  const GameObject* object_ = nullptr;
  ObjectId id_;
  size_t count_ = 0;
  T* found_ = nullptr;
};

// Every component of type T on an object, in the order get<T>(n) counts them.
template <class T>
class ComponentsOf {
 public:
  const std::vector<T*>& of(const GameObject& o) {
    if (&o != object_ || !(o.id() == id_) || o.components().size() != count_) {
      object_ = &o;
      id_ = o.id();
      count_ = o.components().size();
      found_.clear();
      for (const auto& c : o.components())
        if (auto* t = dynamic_cast<T*>(c.get())) found_.push_back(t);
    }
    return found_;
  }

 private:
  const GameObject* object_ = nullptr;
  ObjectId id_;
  size_t count_ = 0;
  std::vector<T*> found_;
};

}  // namespace kb
