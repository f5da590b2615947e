/*
 * Works out an Animator's extra matrix from its motion name and the game time, keeping no state
 * between frames; no Animator, a disabled one, no flag on or an unknown name gives identity.
 */
#include "app/desktop/motion.h"

#include <cmath>

namespace kb::gfx {

namespace {
constexpr double kTau = 6.283185307179586;
float wave(double t, double hz) {
  return static_cast<float>(std::sin(kTau * hz * t));
}
}  // namespace

Mat4 motionOf(const GameObject& o, double t) {
  const Animator* a = o.get<Animator>();
  if (!a || !a->enabled() || a->motion.empty()) return {};
  bool on = false;
  for (auto& [flag, value] : a->flags) on = on || value;
  if (!on) return {};
  const std::string& m = a->motion;
  // The absolute value lifts the body twice per cycle, 1.8 times a second, while the sway goes
  // once to each side.
  if (m == "walk")
    return Mat4::translate({0, 0.06f * std::fabs(wave(t, 0.9)), 0}) *
           Mat4::rotate(Quat::axisAngle({0, 0, 1}, 3 * wave(t, 0.9)));
  if (m == "bob") return Mat4::translate({0, 0.1f * wave(t, 0.7), 0});
  if (m == "door") return Mat4::rotate(Quat::axisAngle({0, 1, 0}, 80));
  // Wrapped before narrowing to float, so a long clock keeps its precision: t = 3 gives 540, then
  // 180.
  if (m == "spin")
    return Mat4::rotate(Quat::axisAngle({0, 1, 0}, static_cast<float>(std::fmod(t * 180, 360))));
  if (m == "pulse") {
    float s = 1 + 0.08f * wave(t, 1.5);
    return Mat4::scale({s, s, s});
  }
  if (m == "shake") return Mat4::translate({0.03f * wave(t, 13), 0.02f * wave(t, 17), 0});
  return {};
}

}  // namespace kb::gfx
