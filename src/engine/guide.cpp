#include <cmath>
#include <cstdio>

#include "engine/world.h"
#include "engine/guide.h"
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

// The objects of the active tree with one of the guide's tags, in the order of a search from
// the last root down (the first of equally near stops wins).
void findCandidates(World& world, Guide& g) {
  g.candidates.clear();
  std::vector<GameObject*> stack(world.roots().begin(), world.roots().end());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (!o->activeSelf() || o->destroyed()) continue;
    if (!o->tag().empty())
      for (const std::string& t : g.tags)
        if (o->tag() == t) {
          g.candidates.push_back(o->id());
          break;
        }
    for (GameObject* c : o->children()) stack.push_back(c);
  }
  g.candidatesAt = GameObject::hierarchyEpoch();
}

}  // namespace

void updateGuide(World& world, Guide& g) {
  GameObject& bus = g.gameObject();
  if (!g.enabled() || !bus.activeInHierarchy()) return;
  // The walk over the whole tree is redone only when activity, tags or the tree changed.
  if (g.candidatesAt != GameObject::hierarchyEpoch()) findCandidates(world, g);
  Vec3 here = bus.transform().position();
  GameObject* best = nullptr;
  float bestDist = 0;
  for (ObjectId id : g.candidates) {
    GameObject* o = world.resolve(id);
    if (!o || !serviceable(*o)) continue;
    Vec3 d = o->transform().position() - here;
    float dist = std::sqrt(d.x * d.x + d.z * d.z);
    if (!best || dist < bestDist) {
      best = o;
      bestDist = dist;
    }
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
