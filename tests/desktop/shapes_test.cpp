// The primitive shapes: inside the unit box, and every triangle wound outwards, which the
// renderer's back-face culling relies on.
#include "app/desktop/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/sphere_mesh.h"

namespace {

using kb::Vec3;
using kb::gfx::ShapeData;

Vec3 pos(const ShapeData& s, uint32_t i) {
  return {s.vertices[i * 6], s.vertices[i * 6 + 1], s.vertices[i * 6 + 2]};
}

TEST(Shapes, EveryShapeFillsTheUnitBoxWithOutwardTriangles) {
  const std::pair<const char*, std::function<ShapeData()>> shapes[] = {
      {"box", [] { return kb::gfx::makeBox(); }},
      {"box in cells", [] { return kb::gfx::makeBox(3, 1, 5); }},
      {"cylinder", [] { return kb::gfx::makeCylinder(12); }},
      {"sphere", [] { return kb::gfx::makeSphere(7, 12); }},
      {"capsule", [] { return kb::gfx::makeCapsule(3.5f, 8, 12); }},
  };
  for (auto& [name, make] : shapes) {
    ShapeData s = make();
    ASSERT_FALSE(s.indices.empty()) << name;
    ASSERT_EQ(s.indices.size() % 3, 0u) << name;
    float lo = 1, hi = -1;
    for (size_t i = 0; i < s.vertices.size() / 6; ++i) {
      Vec3 p = pos(s, static_cast<uint32_t>(i));
      lo = std::min({lo, p.x, p.y, p.z});
      hi = std::max({hi, p.x, p.y, p.z});
    }
    EXPECT_NEAR(lo, -0.5f, 1e-4) << name;
    EXPECT_NEAR(hi, 0.5f, 1e-4) << name;
    int inward = 0, faces = 0;
    for (size_t t = 0; t < s.indices.size(); t += 3) {
      Vec3 a = pos(s, s.indices[t]), b = pos(s, s.indices[t + 1]), c = pos(s, s.indices[t + 2]);
      Vec3 n = (b - a).cross(c - a);
      if (n.length() < 1e-9f) continue;  // a sliver at a pole
      ++faces;
      Vec3 centroid = (a + b + c) * (1.0f / 3);
      if (n.dot(centroid) <= 0) ++inward;  // convex around the origin: outward is away from it
    }
    EXPECT_GT(faces, 0) << name;
    EXPECT_EQ(inward, 0) << name << ": triangles wound inwards";
  }
}

TEST(Shapes, ThePlaneLiesFlatAndFacesUp) {
  ShapeData s = kb::gfx::makePlane(4, 2);
  EXPECT_EQ(s.indices.size(), 4u * 2 * 6);
  for (size_t t = 0; t < s.indices.size(); t += 3) {
    Vec3 a = pos(s, s.indices[t]), b = pos(s, s.indices[t + 1]), c = pos(s, s.indices[t + 2]);
    EXPECT_EQ(a.y, 0);
    EXPECT_GT((b - a).cross(c - a).y, 0);
  }
}

// A solid sphere in the physics is the hull of the corners the near sphere is drawn with: the
// two sets are the same points.
TEST(Shapes, TheDrawnSphereHasTheCornersOfItsCollider) {
  ShapeData s = kb::gfx::makeSphere(kb::kSphereRings, kb::kSphereSegments);
  std::vector<Vec3> corners = kb::spherePoints();
  auto among = [](const Vec3& p, const std::vector<Vec3>& set) {
    for (const Vec3& q : set)
      if ((p - q).length() < 1e-5f) return true;
    return false;
  };
  std::vector<Vec3> drawn;
  for (size_t i = 0; i < s.vertices.size() / 6; ++i)
    drawn.push_back(pos(s, static_cast<uint32_t>(i)));
  for (const Vec3& p : drawn) EXPECT_TRUE(among(p, corners)) << p.x << ", " << p.y << ", " << p.z;
  for (const Vec3& p : corners) EXPECT_TRUE(among(p, drawn)) << p.x << ", " << p.y << ", " << p.z;
}

}  // namespace
