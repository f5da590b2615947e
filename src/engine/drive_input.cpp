#include "engine/drive_input.h"

#include <algorithm>
#include <cmath>

#include "engine/world.h"

namespace kb {

namespace {

float deadZone(float v, float zone) {
  float a = std::fabs(v);
  if (a <= zone) return 0;
  return std::copysign(std::min(1.0f, (a - zone) / (1 - zone)), v);
}

void visit(GameObject& o, const DriveInput& in) {
  if (o.destroyed() || !o.activeSelf()) return;
  for (auto& c : o.components())
    if (auto* v = dynamic_cast<VehicleController*>(c.get()); v && v->enabled()) {
      v->throttle = in.throttle;
      v->steer = in.steer;
      v->brake = in.brake;
      if (v->steeringWheel()) v->wheelSteer = in.steer;
    }
  for (GameObject* ch : o.children()) visit(*ch, in);
}

}  // namespace

DriveInput combine(const DriveControls& c) {
  DriveInput in;
  float throttle = (c.up ? 1.0f : 0.0f) - (c.down ? 1.0f : 0.0f) +
                   std::clamp(c.forwardTrigger, 0.0f, 1.0f) -
                   std::clamp(c.reverseTrigger, 0.0f, 1.0f);
  float steer = (c.right ? 1.0f : 0.0f) - (c.left ? 1.0f : 0.0f) +
                deadZone(c.stickX, DriveMapper::kStickDeadZone);
  in.throttle = std::clamp(throttle, -1.0f, 1.0f);
  in.steer = std::clamp(steer, -1.0f, 1.0f);
  in.brake = c.brake ? 1.0f : 0.0f;
  return in;
}

void DriveMapper::apply(World& world, const DriveInput& input) {
  bool idle = input.idle();
  if (idle && wasIdle_) return;  // the on-screen controls own the inputs
  wasIdle_ = idle;
  for (GameObject* r : world.roots()) visit(*r, input);
}

}  // namespace kb
