#pragma once
// 4x4 matrices for the renderer, column-major as OpenGL reads them. Scene coordinates are
// left-handed (x right, y up, z forward): the camera looks along its +z, and clip space keeps
// OpenGL's -1..1 depth with w = view z.
#include <cmath>

#include "platform/math.h"

namespace kb::gfx {

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }

  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += at(i, k) * o.at(k, j);
        r.at(i, j) = s;
      }
    return r;
  }
  Vec3 point(const Vec3& p) const {
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
  }
  // Clip-space w of a point, for projection checks.
  float w(const Vec3& p) const {
    return at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
  }

  static Mat4 translate(const Vec3& t) {
    Mat4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
  }
  static Mat4 scale(const Vec3& s) {
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
  }
  static Mat4 rotate(const Quat& q) {
    Mat4 r;
    Vec3 cx = q.rotate({1, 0, 0}), cy = q.rotate({0, 1, 0}), cz = q.rotate({0, 0, 1});
    const Vec3* cols[3] = {&cx, &cy, &cz};
    for (int c = 0; c < 3; ++c) {
      r.at(0, c) = cols[c]->x;
      r.at(1, c) = cols[c]->y;
      r.at(2, c) = cols[c]->z;
    }
    return r;
  }
  // Position, rotation, scale: T * R * S.
  static Mat4 trs(const Vec3& t, const Quat& q, const Vec3& s) {
    return translate(t) * rotate(q) * scale(s);
  }
  // The view of an eye at `eye` turned by `q`: the inverse of its rigid transform.
  static Mat4 view(const Vec3& eye, const Quat& q) {
    Mat4 r = rotate(q.inverse());
    Vec3 t = q.inverse().rotate(-eye);
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
  }
  // Perspective looking along +z; fovY in degrees.
  static Mat4 perspective(float fovY, float aspect, float n, float f) {
    Mat4 r;
    float t = 1.0f / std::tan(fovY * 3.14159265f / 360.0f);
    r.at(0, 0) = t / aspect;
    r.at(1, 1) = t;
    r.at(2, 2) = (f + n) / (f - n);
    r.at(2, 3) = -2 * f * n / (f - n);
    r.at(3, 2) = 1;
    r.at(3, 3) = 0;
    return r;
  }
  // Orthographic box, x and y in -half..half, z from n to f, looking along +z.
  static Mat4 ortho(float halfW, float halfH, float n, float f) {
    Mat4 r;
    r.at(0, 0) = 1 / halfW;
    r.at(1, 1) = 1 / halfH;
    r.at(2, 2) = 2 / (f - n);
    r.at(2, 3) = -(f + n) / (f - n);
    return r;
  }
};

// The rotation that turns +z onto `dir` with y kept as the up direction where possible.
inline Quat lookRotation(Vec3 dir) {
  dir = dir.normalized();
  Vec3 up{0, 1, 0};
  if (std::fabs(dir.dot(up)) > 0.999f) up = {0, 0, 1};
  Vec3 x = up.cross(dir).normalized();
  Vec3 y = dir.cross(x);
  // Quaternion from the rotation matrix with columns x, y, dir.
  float m00 = x.x, m11 = y.y, m22 = dir.z;
  float tr = m00 + m11 + m22;
  Quat q;
  if (tr > 0) {
    float s = std::sqrt(tr + 1) * 2;
    q = {0.25f * s, (y.z - dir.y) / s, (dir.x - x.z) / s, (x.y - y.x) / s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1 + m00 - m11 - m22) * 2;
    q = {(y.z - dir.y) / s, 0.25f * s, (y.x + x.y) / s, (dir.x + x.z) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1 + m11 - m00 - m22) * 2;
    q = {(dir.x - x.z) / s, (y.x + x.y) / s, 0.25f * s, (dir.y + y.z) / s};
  } else {
    float s = std::sqrt(1 + m22 - m00 - m11) * 2;
    q = {(x.y - y.x) / s, (dir.x + x.z) / s, (dir.y + y.z) / s, 0.25f * s};
  }
  return q;
}

}  // namespace kb::gfx
