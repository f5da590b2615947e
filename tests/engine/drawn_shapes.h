#pragma once
// Whether a point lies inside what the renderer draws for an object's mesh: the faceted
// sphere (its bands between rings of corners, written out here as the renderer builds them)
// or the box. Tests of solid scenery check the bus and the camera against these.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace drawn {

// The faces of the sphere drawn in the unit box with 7 rings and 12 segments, as planes:
// a point is inside when it is behind every one.
struct Plane {
  kb::Vec3 n;
  float d;
};
inline const std::vector<Plane>& spherePlanes() {
  static const std::vector<Plane> planes = [] {
    constexpr int kRings = 7, kSegments = 12;
    constexpr float kPi = 3.14159265358979f;
    auto corner = [&](int r, int k) {
      float phi = -kPi / 2 + kPi * static_cast<float>(r) / kRings;
      float a = 2 * kPi * static_cast<float>(k) / kSegments;
      return kb::Vec3{0.5f * std::cos(phi) * std::cos(a), 0.5f * std::sin(phi),
                      0.5f * std::cos(phi) * std::sin(a)};
    };
    std::vector<Plane> out;
    for (int r = 0; r < kRings; ++r)
      for (int k = 0; k < kSegments; ++k) {
        // Three distinct corners of the band's quad (at a pole two of the four coincide).
        kb::Vec3 a = corner(r, k), b = corner(r, k + 1), c = corner(r + 1, k + 1),
                 d = corner(r + 1, k);
        kb::Vec3 n = r == 0 ? (c - a).cross(d - a) : (b - a).cross(d - a);
        if (n.dot(a) < 0) n = n * -1.0f;
        n = n.normalized();
        out.push_back({n, n.dot(a)});
      }
    return out;
  }();
  return planes;
}

// How deep (m, > 0 inside) the world point is in the drawn sphere of the object's Mesh.
inline float sphereDepth(const kb::GameObject& o, const kb::Vec3& p) {
  const kb::Mesh* m = o.get<kb::Mesh>();
  const kb::Transform& t = o.transform();
  kb::Vec3 local = t.rotation().inverse().rotate(p - t.position()) - m->offset;
  kb::Vec3 s = m->size;
  kb::Vec3 unit{local.x / s.x, local.y / s.y, local.z / s.z};
  float depth = 1e9f;
  float scale = std::min({s.x, s.y, s.z});  // metres per unit, on the short side
  for (const Plane& pl : spherePlanes()) depth = std::min(depth, (pl.d - pl.n.dot(unit)) * scale);
  return depth;
}

// How deep (m, > 0 inside) the world point is in the drawn box of the object's Mesh.
inline float boxDepth(const kb::GameObject& o, const kb::Vec3& p) {
  const kb::Mesh* m = o.get<kb::Mesh>();
  const kb::Transform& t = o.transform();
  kb::Vec3 local = t.rotation().inverse().rotate(p - t.position()) - m->offset;
  kb::Vec3 h = m->size * 0.5f;
  return std::min({h.x - std::fabs(local.x), h.y - std::fabs(local.y), h.z - std::fabs(local.z)});
}

}  // namespace drawn
