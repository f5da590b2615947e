#include "engine/route.h"

#include "platform/reflect.h"

namespace kb {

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

}  // namespace kb
