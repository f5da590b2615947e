#pragma once
// Vectors, rotations and rays in the scene's coordinates: metres, y up, left-handed
// (x right, y up, z forward). Euler angles are degrees, applied z, then x, then y.
#include <cmath>

namespace kb {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
  bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
  float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
  Vec3 cross(const Vec3& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  float length() const { return std::sqrt(dot(*this)); }
  Vec3 normalized() const {
    float l = length();
    return l > 0 ? *this * (1.0f / l) : Vec3{};
  }
};

struct Quat {
  float w = 1, x = 0, y = 0, z = 0;
  // Inline: world poses compose these for every collider and parent, every step.
  Quat operator*(const Quat& o) const {
    return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
  }
  Vec3 rotate(const Vec3& v) const {
    Vec3 u{x, y, z};
    Vec3 t = u.cross(v) * 2.0f;
    return v + t * w + u.cross(t);
  }
  Quat inverse() const { return {w, -x, -y, -z}; }
  static Quat axisAngle(const Vec3& axis, float degrees);
  // z first, then x, then y, as the scene data writes angles.
  static Quat fromEuler(const Vec3& degrees);
  Vec3 toEuler() const;  // the inverse of fromEuler, angles in [0, 360)
};

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 at(float distance) const { return origin + direction * distance; }
};

struct RayHit {
  Vec3 point;
  float distance = 0;
};

}  // namespace kb
