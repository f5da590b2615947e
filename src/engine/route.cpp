#include "engine/route.h"

#include <algorithm>

#include "engine/world.h"
#include "platform/reflect.h"

namespace kb {

namespace {

// Every route alive, in the order made: a level has one or two among thousands of objects.
std::vector<Route*>& routes() {
  static std::vector<Route*> all;
  return all;
}

// Where an object stands among its siblings (the roots for a root).
size_t placeOf(World& world, const GameObject& o) {
  const std::vector<GameObject*>& row = o.parent() ? o.parent()->children() : world.roots();
  return static_cast<size_t>(std::find(row.begin(), row.end(), &o) - row.begin());
}

// Whether a search depth first meets a before b (a != b): a parent before its children, and
// between two branches the one whose root comes first in the search's direction.
bool metBefore(World& world, const GameObject* a, const GameObject* b, bool lastFirst) {
  std::vector<const GameObject*> upA, upB;
  for (const GameObject* o = a; o; o = o->parent()) upA.push_back(o);
  for (const GameObject* o = b; o; o = o->parent()) upB.push_back(o);
  auto ia = upA.rbegin(), ib = upB.rbegin();
  while (ia != upA.rend() && ib != upB.rend() && *ia == *ib) ++ia, ++ib;
  if (ia == upA.rend()) return true;  // a holds b
  if (ib == upB.rend()) return false;
  size_t pa = placeOf(world, **ia), pb = placeOf(world, **ib);
  return lastFirst ? pa > pb : pa < pb;
}

}  // namespace

Route::Route() {
  routes().push_back(this);
}
Route::~Route() {
  std::erase(routes(), this);
}

void Route::reflect(Reflect& r) {
  r.field("points", points);
  r.field("speed", speed);
  r.field("stopTags", stopTags);
}

std::vector<Vec3> Route::worldPoints() const {
  const Transform& t = gameObject().transform();
  Vec3 origin = t.position();
  Quat rot = t.rotation();
  std::vector<Vec3> out;
  out.reserve(points.size());
  for (const Vec3& p : points) out.push_back(origin + rot.rotate(p));
  return out;
}

Route* firstActiveRoute(World& world, bool lastFirst) {
  Route* first = nullptr;
  for (Route* r : routes()) {
    const GameObject& o = r->gameObject();
    // A search reaches an object when it and everything above it is active; destroying an
    // object destroys everything under it.
    if (r->points.size() < 2 || o.destroyed() || !o.activeInHierarchy()) continue;
    if (world.resolve(o.id()) != &o) continue;  // another world's
    if (o.get<Route>() != r) continue;          // the search looks at an object's first only
    if (!first || metBefore(world, &o, &first->gameObject(), lastFirst)) first = r;
  }
  return first;
}

}  // namespace kb
