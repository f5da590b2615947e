#pragma once
// The objects of the loaded scene: their slots and handles, the roots in scene order, lookup by
// path and by tag, and destruction at the end of the frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"

namespace kb {

class SceneTree {
 public:
  SceneTree();
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  // A new object under parent (a root when nullptr), last among its siblings.
  GameObject* create(const std::string& name, GameObject* parent);
  // nullptr once the object is freed: a freed slot gets a new generation.
  GameObject* resolve(ObjectId id) const {
    if (id.index == 0 || id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.gen == id.gen ? s.object.get() : nullptr;
  }
  const std::vector<GameObject*>& roots() const { return roots_; }
  // "A/B", "/A/B" from the roots, "..", "." from scope; destroyed objects are not found.
  GameObject* findPath(std::string_view path, GameObject* scope = nullptr) const;
  // The first active object with exactly this tag, depth first in scene order.
  GameObject* findWithTag(const std::string& tag) const;

  // Marks the object and everything under it destroyed; it is freed by removeDestroyed().
  void destroy(GameObject& o);
  bool anyDestroyed() const { return !pendingDestroy_.empty(); }
  // Frees what destroy() marked. beforeFree is told of each object freed with its subtree
  // (not of the ones under it), while the subtree is still there.
  void removeDestroyed(const std::function<void(GameObject&)>& beforeFree);
  // Frees every object.
  void clear() { dropBefore(mark()); }

  // A scene is built beside the running one; a mark taken before the build tells them apart.
  struct Mark {
    std::vector<bool> occupied;  // by slot
    size_t roots = 0;
  };
  Mark mark() const;
  void dropSince(const Mark& m);   // frees what was made after the mark (a build that failed)
  void dropBefore(const Mark& m);  // frees what was there at the mark (the scene it replaced)

 private:
  struct Slot {
    std::unique_ptr<GameObject> object;
    uint32_t gen = 1;
  };
  void free(GameObject* o);
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::vector<GameObject*> roots_;
  std::vector<GameObject*> pendingDestroy_;
};

}  // namespace kb
