#include <cmath>

#include "platform/math.h"

namespace kb {

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;

float wrap360(float a) {
  if (a >= 0.0f && a < 360.0f) return a;  // fmod would return it unchanged
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  if (a >= 360.0f) a -= 360.0f;
  return a;
}
}  // namespace

Quat Quat::axisAngle(const Vec3& axis, float degrees) {
  float h = degrees * kDeg * 0.5f;
  float s = std::sin(h);
  Vec3 a = axis.normalized();
  return {std::cos(h), a.x * s, a.y * s, a.z * s};
}

Quat Quat::fromEuler(const Vec3& d) {
  // v' = Ry * Rx * Rz * v: z is applied first, then x, then y. A zero angle is the identity
  // and is left out of the product (the same result, without its sine and cosine).
  Quat q;
  bool any = false;
  auto turn = [&](float degrees, int axis) {
    if (degrees == 0.0f) return;
    float h = degrees * kDeg * 0.5f;
    float s = std::sin(h);
    Quat a{std::cos(h), axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f};
    q = any ? q * a : a;
    any = true;
  };
  turn(d.y, 1);
  turn(d.x, 0);
  turn(d.z, 2);
  return q;
}

Vec3 Quat::toEuler() const {
  // Matrix elements of R = Ry Rx Rz that the angles can be read from.
  float r02 = 2 * (x * z + w * y);
  float r22 = 1 - 2 * (x * x + y * y);
  float r10 = 2 * (x * y + w * z);
  float r11 = 1 - 2 * (x * x + z * z);
  float r12 = 2 * (y * z - w * x);
  float r00 = 1 - 2 * (y * y + z * z);
  float r20 = 2 * (x * z - w * y);
  // asin(+-0) is +-0 and atan2(+-0, x > 0) is +-0: rotations about one axis skip those calls.
  auto angle = [](float y, float x) { return y == 0.0f && x > 0.0f ? y : std::atan2(y, x); };
  float sx = std::fmax(-1.0f, std::fmin(1.0f, -r12));
  float ax = sx == 0.0f ? sx : std::asin(sx);
  float ay, az;
  if (std::fabs(sx) < 0.99999f) {
    ay = angle(r02, r22);
    az = angle(r10, r11);
  } else {
    az = 0;
    ay = angle(-r20, r00);
  }
  return {wrap360(ax / kDeg), wrap360(ay / kDeg), wrap360(az / kDeg)};
}

}  // namespace kb
