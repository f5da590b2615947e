// UI layout and hit testing over the scene's Rect, Image, Text and Button components.
#include "engine/ui.h"

#include <algorithm>

#include "engine/world.h"

namespace kb::ui {

namespace {

// Turns the scene's object tree into screen boxes and finds the button under a point or for a key.
// The walk from the roots hands each object its parent's Frame, from which place() works out its
// own, and collect() lists what can be drawn. Both button searches rebuild that list on every call
// and read it backwards, so the element drawn last wins. The HUD factor is the one value kept
// between calls.
struct Frame {
  Box box;
  float scale;
};

// The object's rectangle from its parent's: a Rect places it, no Rect fills the parent.
Frame place(const GameObject& o, const Frame& parent) {
  const Vec3& own = o.transform().localScale();
  Frame f{parent.box, parent.scale};
  if (auto* r = o.get<RectTransform>()) {
    float ax = parent.box.x + r->anchor[0] * parent.box.w;
    float ay = parent.box.y + r->anchor[1] * parent.box.h;
    float px = ax + r->offset[0] * parent.scale;
    float py = ay + r->offset[1] * parent.scale;
    float w = r->size[0] * parent.scale * own.x;
    float h = r->size[1] * parent.scale * own.y;
    // Puts the pivot on the shifted anchor point: with px 640, w 200 and a pivot of 0.5 the box
    // starts at 540.
    f.box = {px - r->pivot[0] * w, py - r->pivot[1] * h, w, h};
  } else if (own.x != 1 || own.y != 1) {
    float cx = f.box.x + f.box.w * 0.5f, cy = f.box.y + f.box.h * 0.5f;
    f.box.w *= own.x;
    f.box.h *= own.y;
    f.box.x = cx - f.box.w * 0.5f;
    f.box.y = cy - f.box.h * 0.5f;
  }
  f.scale = parent.scale * std::min(own.x, own.y);
  // Comes after the box is set, so the tagged object's own rectangle keeps its size while offsets
  // and sizes of Rects below it grow.
  if (o.tag() == kHudTag) f.scale *= hudScale();
  return f;
}

Frame screenFrame(const World& w) {
  return {{0, 0, w.screenWidth, w.screenHeight}, screenScale(w.screenWidth, w.screenHeight)};
}

template <class T>
T* enabledOn(const GameObject& o) {
  T* c = o.get<T>();
  return c && c->enabled() ? c : nullptr;
}

void collect(GameObject& o, const Frame& parent, Button* ownerButton, std::vector<Element>& out) {
  if (o.destroyed() || !o.activeSelf()) return;
  Frame f = place(o, parent);
  Element e;
  e.object = &o;
  e.box = f.box;
  e.scale = f.scale;
  e.rotation = o.transform().localEulerAngles().z;
  e.image = enabledOn<Image>(o);
  e.text = enabledOn<Text>(o);
  e.button = enabledOn<Button>(o);
  // A disabled button is null here, so what lies under it goes to the next enabled button above.
  e.owner = e.button ? e.button : ownerButton;
  if (e.image || e.text || e.button) out.push_back(e);
  for (GameObject* c : o.children()) collect(*c, f, e.owner, out);
}

}  // namespace

float& hudScale() {
  static float scale = 1;
  return scale;
}

float screenScale(float screenW, float screenH) {
  return std::max(0.0f, std::min(screenW / kReferenceWidth, screenH / kReferenceHeight));
}

std::vector<Element> elements(const World& world) {
  std::vector<Element> out;
  Frame screen = screenFrame(world);
  for (GameObject* r : world.roots()) collect(*r, screen, nullptr, out);
  return out;
}

Box boxOf(const World& world, const GameObject* object) {
  if (!object) return screenFrame(world).box;
  std::vector<const GameObject*> chain;
  // Gathered from the object up, then placed from the root down, since each box needs its
  // parent's. Active flags are not looked at, so a hidden object has a box too.
  for (const GameObject* o = object; o; o = o->parent()) chain.push_back(o);
  Frame f = screenFrame(world);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) f = place(**it, f);
  return f.box;
}

bool usable(const Button& b) {
  const GameObject& o = b.gameObject();
  return b.interactable && b.enabled() && !o.destroyed() && o.activeInHierarchy();
}

Button* buttonAt(const World& world, float x, float y) {
  std::vector<Element> all = elements(world);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (!it->image && !it->button) continue;  // labels are not press targets
    if (!it->box.contains(x, y)) continue;
    return it->owner;
  }
  return nullptr;
}

Button* buttonForKey(const World& world, const std::string& key) {
  if (key.empty()) return nullptr;
  std::vector<Element> all = elements(world);
  // An unusable match is passed over, so a usable button drawn earlier with the same key still
  // answers.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (it->button && it->button->key == key && usable(*it->button)) return it->button;
  return nullptr;
}

}  // namespace kb::ui
