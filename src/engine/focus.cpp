/*
 * Keeps a menu focus on one button, steps it in a direction and presses it. Between calls only an
 * object id is held, so the focused button is looked up afresh and checked against the buttons
 * reachable at that moment. That list is rebuilt from the laid-out elements each time, so a step
 * or a press follows panels that opened or closed since.
 */
#include "engine/focus.h"

#include <cmath>

#include "engine/ui.h"
#include "engine/world.h"
#include "platform/vehicle.h"

namespace kb::ui {

namespace {

bool driving(const GameObject& o) {
  // An inactive object ends the search of its whole subtree, so a vehicle under it does not count.
  if (o.destroyed() || !o.activeSelf()) return false;
  for (const auto& c : o.components())
    if (auto* v = dynamic_cast<const VehicleController*>(c.get()); v && v->enabled()) return true;
  for (const GameObject* ch : o.children())
    if (driving(*ch)) return true;
  return false;
}

struct Centre {
  float x, y;
};
Centre centreOf(const Box& b) {
  return {b.x + b.w / 2, b.y + b.h / 2};
}

}  // namespace

std::vector<Button*> Focus::candidates(const World& world) {
  std::vector<Button*> out;
  for (const Element& e : elements(world)) {
    if (!e.button || !usable(*e.button) || e.box.w <= 0 || e.box.h <= 0) continue;
    Centre c = centreOf(e.box);
    if (buttonAt(world, c.x, c.y) != e.button) continue;
    out.push_back(e.button);
  }
  return out;
}

bool Focus::navigating(const World& world) {
  if (world.timeScale() < 0.01f) return true;
  for (const GameObject* r : world.roots())
    if (driving(*r)) return false;
  return true;
}

Button* Focus::current(const World& world) {
  GameObject* o = world.resolve(id_);
  Button* b = o ? o->get<Button>() : nullptr;
  if (!b) return nullptr;
  for (Button* c : candidates(world))
    if (c == b) return b;
  id_ = {};
  return nullptr;
}

void Focus::move(const World& world, int dx, int dy) {
  std::vector<Button*> all = candidates(world);
  visible_ = true;
  if (all.empty()) return;
  Button* from = current(world);
  if (!from) {
    Button* first = all.front();
    // Without a break, the last button keyed Return wins if there are several.
    for (Button* b : all)
      if (b->key == "Return") first = b;
    id_ = first->gameObject().id();
    return;
  }
  Centre at = centreOf(boxOf(world, &from->gameObject()));
  // Within 45 degrees of the way asked first; straight ahead before off to the side.
  Button* best = nullptr;
  bool bestInCone = false;
  float bestScore = 0;
  for (Button* b : all) {
    if (b == from) continue;
    Centre c = centreOf(boxOf(world, &b->gameObject()));
    float along = (c.x - at.x) * static_cast<float>(dx) + (c.y - at.y) * static_cast<float>(dy);
    float across =
        std::fabs((c.x - at.x) * static_cast<float>(dy) - (c.y - at.y) * static_cast<float>(dx));
    if (along <= 1) continue;  // not that way
    bool inCone = across <= along;
    float score = along + 2 * across;
    // A button inside the cone beats one outside it, whatever the scores. Stepping right, offsets
    // (100, 40) score 180 inside and (50, 60) score 170 outside, so the first wins. Equal scores
    // keep the earlier in draw order.
    if (!best || (inCone && !bestInCone) || (inCone == bestInCone && score < bestScore)) {
      best = b;
      bestInCone = inCone;
      bestScore = score;
    }
  }
  if (best) id_ = best->gameObject().id();
}

bool Focus::press(World& world) {
  Button* b = current(world);
  if (!b) return false;
  world.press(*b);
  return true;
}

}  // namespace kb::ui
