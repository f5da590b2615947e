/*
 * Keeps scene objects in a slot table and names each by slot index and generation, so a stale
 * handle can be told from a live one. Parentless objects are also listed in creation order, and
 * path and tag searches walk down from that list. Destruction has two steps: objects are marked
 * and queued first, then unlinked and freed in a later call. A mark records which slots were
 * filled, so either side of a scene change can be dropped.
 */
#include "engine/scene_tree.h"

#include <algorithm>

#include "engine/engine_access.h"

namespace kb {

SceneTree::SceneTree() {
  slots_.emplace_back();  // index 0 is never used, so a zero handle is always empty
}

SceneTree::~SceneTree() = default;

GameObject* SceneTree::create(const std::string& name, GameObject* parent) {
  uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& s = slots_[index];
  // The handle takes the slot's present generation: if slot 5 is freed at generation 1, its next
  // object gets {5, 2}, and {5, 1} no longer resolves.
  s.object = EngineAccess::makeObject(name, ObjectId{index, s.gen});
  GameObject* o = s.object.get();
  EngineAccess::setParent(*o, parent);
  if (!parent) roots_.push_back(o);
  return o;
}

GameObject* findPathAmong(const std::vector<GameObject*>& roots, std::string_view p,
                          GameObject* scope) {
  GameObject* cur = scope;
  if (!p.empty() && p[0] == '/') {
    // A null cur stands for the level above the roots, so "/" alone gives nullptr.
    cur = nullptr;
    p.remove_prefix(1);
  }
  if (p.empty() || p == ".") return cur;
  size_t pos = 0;
  // With <=, "A/" yields a last empty part, which is looked up as a child with an empty name.
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    std::string_view part = p.substr(pos, next == std::string_view::npos ? next : next - pos);
    if (part == ".") {
    } else if (part == "..") {
      cur = cur ? cur->parent() : nullptr;
    } else {
      const std::vector<GameObject*>& among = cur ? cur->children() : roots;
      GameObject* found = nullptr;
      for (GameObject* o : among)
        if (o->name() == part && !o->destroyed()) {
          found = o;
          break;
        }
      if (!found) return nullptr;
      cur = found;
    }
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  return cur;
}

GameObject* SceneTree::findPath(std::string_view p, GameObject* scope) const {
  return findPathAmong(roots_, p, scope);
}

GameObject* SceneTree::findWithTag(const std::string& tag) const {
  // Pushed in reverse, so that the first in scene order is popped first.
  std::vector<GameObject*> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (o->destroyed() || !o->activeSelf()) continue;  // inactive parents hide their subtree
    if (o->tag() == tag) return o;
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

void SceneTree::destroy(GameObject& o) {
  std::vector<GameObject*> stack{&o};
  while (!stack.empty()) {
    GameObject* x = stack.back();
    stack.pop_back();
    EngineAccess::markDestroyed(*x);
    for (GameObject* c : x->children()) stack.push_back(c);
  }
  // Only the top object is queued, since freeing it frees its subtree.
  pendingDestroy_.push_back(&o);
}

void SceneTree::removeDestroyed(const std::function<void(GameObject&)>& beforeFree) {
  std::vector<GameObject*> gone;
  // Swapped out first, so a destroy() made from beforeFree waits for the next call instead of
  // changing the list being walked.
  gone.swap(pendingDestroy_);
  for (GameObject* o : gone) {
    if (!resolve(o->id())) continue;  // already freed with a destroyed parent
    // A destroyed parent frees its children; skip objects whose ancestor is also gone.
    bool underGone = false;
    for (GameObject* p = o->parent(); p; p = p->parent())
      if (p->destroyed()) underGone = true;
    if (underGone) continue;
    beforeFree(*o);
    if (GameObject* p = o->parent()) {
      auto& ch = const_cast<std::vector<GameObject*>&>(p->children());
      std::erase(ch, o);
    } else {
      std::erase(roots_, o);
    }
    free(o);
  }
}

// Children go first, while the list naming them still exists. The caller unlinks o beforehand.
void SceneTree::free(GameObject* o) {
  for (GameObject* c : o->children()) free(c);
  ObjectId id = o->id();
  Slot& s = slots_[id.index];
  s.object.reset();
  ++s.gen;
  freeSlots_.push_back(id.index);
}

// Slots are recorded one by one because new objects may fill old gaps: with 1 and 3 filled, a
// build may take 2 and 4. Objects present at the mark must stay until the drop, or slots and root
// count mislead.
SceneTree::Mark SceneTree::mark() const {
  Mark m;
  m.occupied.resize(slots_.size());
  for (size_t i = 1; i < slots_.size(); ++i) m.occupied[i] = slots_[i].object != nullptr;
  m.roots = roots_.size();
  return m;
}

void SceneTree::dropSince(const Mark& m) {
  // New roots are appended, so cutting back to the old count removes just those.
  roots_.resize(std::min(roots_.size(), m.roots));
  for (uint32_t i = 1; i < slots_.size(); ++i) {
    bool before = i < m.occupied.size() && m.occupied[i];
    if (slots_[i].object && !before) {
      slots_[i].object.reset();
      ++slots_[i].gen;
      freeSlots_.push_back(i);
    }
  }
}

void SceneTree::dropBefore(const Mark& m) {
  roots_.erase(roots_.begin(),
               roots_.begin() + static_cast<std::ptrdiff_t>(std::min(m.roots, roots_.size())));
  // The queue may point to objects freed below.
  pendingDestroy_.clear();
  for (uint32_t i = 1; i < slots_.size() && i < m.occupied.size(); ++i) {
    if (m.occupied[i] && slots_[i].object) {
      slots_[i].object.reset();
      ++slots_[i].gen;
      freeSlots_.push_back(i);
    }
  }
}

}  // namespace kb
