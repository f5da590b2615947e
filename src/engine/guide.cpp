#include <cmath>
#include <cstdio>

#include "engine/world.h"
#include "platform/guide.h"
#include "platform/reflect.h"

namespace kb {

void Guide::reflect(Reflect& r) {
  r.field("tags", tags);
  r.field("arrow", arrow);
  r.field("label", label);
}

namespace {

// A stop still counts while it is in the scene and its volume can still act.
bool serviceable(const GameObject& o) {
  if (o.destroyed()) return false;
  const BoxCollider* c = o.get<BoxCollider>();
  return !c || c->enabled();
}

}  // namespace

void updateGuide(World& world, Guide& g) {
  GameObject& bus = g.gameObject();
  if (!g.enabled() || !bus.activeInHierarchy()) return;
  Vec3 here = bus.transform().position();
  GameObject* best = nullptr;
  float bestDist = 0;
  std::vector<GameObject*> stack(world.roots().begin(), world.roots().end());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (!o->activeSelf() || o->destroyed()) continue;
    if (!o->tag().empty() && serviceable(*o))
      for (const std::string& t : g.tags)
        if (o->tag() == t) {
          Vec3 d = o->transform().position() - here;
          float dist = std::sqrt(d.x * d.x + d.z * d.z);
          if (!best || dist < bestDist) {
            best = o;
            bestDist = dist;
          }
          break;
        }
    for (GameObject* c : o->children()) stack.push_back(c);
  }
  g.next = best ? best->id() : ObjectId{};
  g.distance = best ? bestDist : -1;
  if (GameObject* a = g.arrow.get()) {
    a->SetActive(best != nullptr);
    if (best) {
      Vec3 d = best->transform().position() - a->transform().position();
      a->transform().setEulerAngles({0, std::atan2(d.x, d.z) * 180.0f / 3.14159265f, 0});
    }
  }
  if (Text* t = g.label.get()) {
    char buf[32];
    if (best) std::snprintf(buf, sizeof buf, "%.0f m", static_cast<double>(bestDist));
    t->text = best ? buf : "";
  }
}

void updateGuides(World& world) {
  for (size_t i = 0; i < world.guides.size(); ++i) updateGuide(world, *world.guides[i]);
}

}  // namespace kb
