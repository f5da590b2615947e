/*
 * Builds the vertex and index lists of the unit shapes in plain memory, with no graphics calls.
 * Round shapes come from lathe(), which sweeps a profile round the y axis, while boxes and planes
 * come from gridFace(), which lays out flat grids of quads. Both append through vertex() and
 * quad() without minding which way a triangle winds. Each builder therefore ends with
 * orientOutward(), which settles the winding from the stored normals, so the normals must point
 * outward before it runs.
 */
#include "app/desktop/shapes.h"

#include <algorithm>
#include <cmath>

namespace kb::gfx {

namespace {

constexpr float kPi = 3.14159265358979f;

// Appends six floats and returns the new vertex's index. The stride of 6 is also built into
// positionOf(), normalOf() and gridFace(), so a new attribute means changing them all.
uint32_t vertex(ShapeData& s, const Vec3& p, const Vec3& n) {
  s.vertices.insert(s.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
  return static_cast<uint32_t>(s.vertices.size() / 6 - 1);
}

// The corners must follow one another round the edge, in either direction, since the split runs
// along a-c.
void quad(ShapeData& s, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  s.indices.insert(s.indices.end(), {a, b, c, a, c, d});
}

Vec3 positionOf(const ShapeData& s, uint32_t i) {
  return {s.vertices[i * 6], s.vertices[i * 6 + 1], s.vertices[i * 6 + 2]};
}
Vec3 normalOf(const ShapeData& s, uint32_t i) {
  return {s.vertices[i * 6 + 3], s.vertices[i * 6 + 4], s.vertices[i * 6 + 5]};
}

// A surface of revolution about y: profile points (radius, y) with their normals' (r, y).
ShapeData lathe(const std::vector<std::pair<float, float>>& profile,
                const std::vector<std::pair<float, float>>& normals, int segments) {
  ShapeData s;
  size_t rows = profile.size();
  // Column `segments` repeats the place of column 0, so the quads need no wrap-around: 8 segments
  // give 9 vertices per row, hence w = segments + 1.
  for (size_t r = 0; r < rows; ++r)
    for (int k = 0; k <= segments; ++k) {
      float a = 2 * kPi * k / segments;
      float c = std::cos(a), sn = std::sin(a);
      auto [rad, y] = profile[r];
      auto [nr, ny] = normals[r];
      vertex(s, {rad * c, y, rad * sn}, Vec3{nr * c, ny, nr * sn}.normalized());
    }
  uint32_t w = static_cast<uint32_t>(segments + 1);
  for (uint32_t r = 0; r + 1 < rows; ++r)
    for (uint32_t k = 0; k < static_cast<uint32_t>(segments); ++k)
      quad(s, r * w + k, r * w + k + 1, (r + 1) * w + k + 1, (r + 1) * w + k);
  orientOutward(s);
  return s;
}

// A flat disc at height y facing up (+1) or down (-1).
void cap(ShapeData& s, float y, float facing, int segments) {
  // The disc has its own vertices instead of sharing the wall's, because the rim needs a vertical
  // normal here and a sideways one there to shade as a sharp edge.
  uint32_t centre = vertex(s, {0, y, 0}, {0, facing, 0});
  uint32_t first = centre + 1;
  for (int k = 0; k <= segments; ++k) {
    float a = 2 * kPi * k / segments;
    vertex(s, {0.5f * std::cos(a), y, 0.5f * std::sin(a)}, {0, facing, 0});
  }
  for (uint32_t k = 0; k < static_cast<uint32_t>(segments); ++k)
    s.indices.insert(s.indices.end(), {centre, first + k, first + k + 1});
}

}  // namespace

void orientOutward(ShapeData& s) {
  // Swapping two indices reverses a triangle without touching its vertices. One that already
  // agrees with its normals is left alone, so a second pass changes nothing.
  for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
    uint32_t a = s.indices[t], b = s.indices[t + 1], c = s.indices[t + 2];
    Vec3 pa = positionOf(s, a), pb = positionOf(s, b), pc = positionOf(s, c);
    Vec3 face = (pb - pa).cross(pc - pa);
    Vec3 n = normalOf(s, a) + normalOf(s, b) + normalOf(s, c);
    if (face.dot(n) < 0) std::swap(s.indices[t + 1], s.indices[t + 2]);
  }
}

// One face of the unit box split into nu x nv quads.
void gridFace(ShapeData& s, Vec3 centre, Vec3 u, Vec3 v, Vec3 n, int nu, int nv) {
  // Taken before anything is appended, so a face can be added to a shape that already has others.
  uint32_t first = static_cast<uint32_t>(s.vertices.size() / 6);
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      // Divides by nu and nv, so both must be at least 1. With nu = 2, a takes the values -0.5, 0
      // and 0.5.
      float a = static_cast<float>(i) / nu - 0.5f, b = static_cast<float>(j) / nv - 0.5f;
      vertex(s, centre + u * a + v * b, n);
    }
  uint32_t w = static_cast<uint32_t>(nu + 1);
  for (uint32_t j = 0; j < static_cast<uint32_t>(nv); ++j)
    for (uint32_t i = 0; i < static_cast<uint32_t>(nu); ++i)
      quad(s, first + j * w + i, first + j * w + i + 1, first + (j + 1) * w + i + 1,
           first + (j + 1) * w + i);
}

ShapeData makeBox(int nx, int ny, int nz) {
  ShapeData s;
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const int cells[3] = {std::max(nx, 1), std::max(ny, 1), std::max(nz, 1)};
  for (int a = 0; a < 3; ++a)
    for (float sign : {1.0f, -1.0f}) {
      // The other two axes span the face: for y (a = 1) they are z and x, so its grid is nz by nx
      // cells. They are the same for both signs, which leaves the negative face wound inward until
      // orientOutward().
      int ua = (a + 1) % 3, va = (a + 2) % 3;
      Vec3 n = axes[a] * sign;
      gridFace(s, n * 0.5f, axes[ua], axes[va], n, cells[ua], cells[va]);
    }
  orientOutward(s);
  return s;
}

ShapeData makeCylinder(int segments) {
  ShapeData s = lathe({{0.5f, -0.5f}, {0.5f, 0.5f}}, {{1, 0}, {1, 0}}, segments);
  cap(s, 0.5f, 1, segments);
  cap(s, -0.5f, -1, segments);
  orientOutward(s);
  return s;
}

ShapeData makeSphere(int rings, int segments) {
  std::vector<std::pair<float, float>> profile, normals;
  for (int r = 0; r <= rings; ++r) {
    // From pole to pole, -90 to +90 degrees; rings must not be 0.
    float phi = -kPi / 2 + kPi * r / rings;
    profile.push_back({0.5f * std::cos(phi), 0.5f * std::sin(phi)});
    normals.push_back({std::cos(phi), std::sin(phi)});
  }
  return lathe(profile, normals, segments);
}

ShapeData makeCapsule(float aspect, int rings, int segments) {
  // At 1 the two ends meet and the shape is a sphere; anything lower would make them overlap.
  aspect = std::max(aspect, 1.0f);
  // In the unit box the round ends are 0.5 / aspect tall, so that scaled by a height `aspect`
  // times the width they come out as half spheres.
  float capH = 0.5f / aspect;
  std::vector<std::pair<float, float>> profile, normals;
  int half = std::max(2, rings / 2);
  for (int r = 0; r <= half; ++r) {  // bottom end, from the pole up to the equator
    float phi = -kPi / 2 + (kPi / 2) * r / half;
    profile.push_back({0.5f * std::cos(phi), -0.5f + capH + capH * std::sin(phi)});
    // The normal of an ellipse 0.5 wide and capH tall, left unnormalised because lathe() does
    // that. With aspect 2, capH is 0.25: this end spans y -0.5 to -0.25, the other 0.25 to 0.5,
    // and lathe() joins the two equator rows into the straight wall.
    normals.push_back({std::cos(phi) * capH, std::sin(phi) * 0.5f});
  }
  for (int r = 0; r <= half; ++r) {  // top end
    float phi = (kPi / 2) * r / half;
    profile.push_back({0.5f * std::cos(phi), 0.5f - capH + capH * std::sin(phi)});
    normals.push_back({std::cos(phi) * capH, std::sin(phi) * 0.5f});
  }
  return lathe(profile, normals, segments);
}

ShapeData makePlane(int nx, int nz) {
  ShapeData s;
  gridFace(s, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, std::max(nx, 1), std::max(nz, 1));
  orientOutward(s);
  return s;
}

}  // namespace kb::gfx
