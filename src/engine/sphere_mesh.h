#pragma once
// The corners of the sphere a "sphere" mesh is drawn as near the camera, in its unit box
// (radius 0.5): rings from pole to pole, each a polygon about y. A collider that stands for a
// drawn sphere is the hull of these same points, so what stops the bus is what the player sees.
#include <cmath>
#include <vector>

#include "platform/math.h"

namespace kb {

inline constexpr int kSphereRings = 7;
inline constexpr int kSphereSegments = 12;

inline std::vector<Vec3> spherePoints(int rings = kSphereRings, int segments = kSphereSegments) {
  constexpr float kPi = 3.14159265358979f;
  std::vector<Vec3> pts{{0, -0.5f, 0}, {0, 0.5f, 0}};
  for (int r = 1; r < rings; ++r) {
    float phi = -kPi / 2 + kPi * static_cast<float>(r) / static_cast<float>(rings);
    float rad = 0.5f * std::cos(phi), y = 0.5f * std::sin(phi);
    for (int k = 0; k < segments; ++k) {
      float a = 2 * kPi * static_cast<float>(k) / static_cast<float>(segments);
      pts.push_back({rad * std::cos(a), y, rad * std::sin(a)});
    }
  }
  return pts;
}

}  // namespace kb
