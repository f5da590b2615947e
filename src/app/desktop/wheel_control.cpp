/*
 * Turns a drag round a circle on the screen into the wheelSteer of a vehicle controller, from -1
 * to 1. Each update() finds the controller through the camera's ancestors, lets a pointer take the
 * wheel, then either follows that drag or eases the steering back to zero. Dragging and returning
 * exclude each other; while neither holds, wheelSteer is left untouched, so other input can set
 * it.
 */
#include "app/desktop/wheel_control.h"

#include <algorithm>
#include <cmath>

#include "engine/input_model.h"
#include "engine/world.h"
#include "platform/world.h"

namespace kb::desk {

VehicleController* drivenVehicle(const Camera* cam) {
  for (GameObject* o = cam ? cam->gameObject().parent() : nullptr; o; o = o->parent())
    if (auto* vc = o->get<VehicleController>()) return vc;
  return nullptr;
}

ui::Box SteeringWheelControl::box(const World& world) {
  // The smaller ratio keeps the wheel in proportion on wide screens: at 1920x720 s is 1, so the
  // box is 190 wide with its corner at 235, 500.
  float s = std::min(world.screenWidth / 1280, world.screenHeight / 720);
  float r = 95 * s;
  return {330 * s - r, world.screenHeight - 125 * s - r, 2 * r, 2 * r};
}

bool SteeringWheelControl::shows(const World& world, const VehicleController* vc) {
  return vc && vc->enabled() && vc->steeringWheel() && vc->gameObject().activeInHierarchy() &&
         world.timeScale() > 0;
}

VehicleController* SteeringWheelControl::shown(const World& world, Camera* camera) {
  VehicleController* vc = drivenVehicle(camera);
  return shows(world, vc) ? vc : nullptr;
}

void SteeringWheelControl::update(World& world, float dt, Camera* camera) {
  VehicleController* vc = shown(world, camera);
  if (!vc) {
    // Losing the wheel in mid-drag forgets the grab; the pointer has to go down on it again.
    dragging_ = returning_ = false;
    return;
  }
  ui::Box b = box(world);
  float cx = b.x + b.w * 0.5f, cy = b.y + b.h * 0.5f;
  const InputModel& in = world.input();
  // Any pointer (the mouse, or one finger of several) that goes down on the wheel takes it.
  if (!dragging_)
    for (const Pointer& p : in.pointers()) {
      float px = p.x - cx, py = p.y - cy;
      if (p.wentDown && p.held && px * px + py * py <= b.w * b.w * 0.25f) {
        dragging_ = true;
        returning_ = false;
        pointer_ = p.id;
        lastAngle_ = std::atan2(py, px) * 57.29578f;
        // Starting from the current steering keeps a wheel grabbed off centre from jumping.
        turned_ = vc->wheelSteer * kTurn;
        break;
      }
    }
  const Pointer* p = dragging_ ? in.pointer(pointer_) : nullptr;
  // A pointer that has vanished from the input counts as let go.
  if (dragging_ && (!p || !p->held)) {
    dragging_ = false;
    returning_ = true;
  }
  float px = p ? p->x - cx : 0, py = p ? p->y - cy : 0;
  // Clockwise on the screen (y down) is a turn to the right.
  float angle = std::atan2(py, px) * 57.29578f;
  if (dragging_) {
    // Near the centre the angle swings wildly: hold the wheel there instead.
    if (px * px + py * py > b.w * b.w * 0.01f) {
      // remainder takes the short way over the seam at 180 degrees: from 179 to -179 gives 2, not
      // -358.
      float d = std::remainder(angle - lastAngle_, 360.0f);
      turned_ = std::clamp(turned_ + d, -kTurn, kTurn);
      lastAngle_ = angle;
    }
    vc->wheelSteer = turned_ / kTurn;
  } else if (returning_) {
    float step = kReturn * dt;
    float v = vc->wheelSteer;
    // The last step lands exactly on zero instead of swinging past it.
    v = std::fabs(v) <= step ? 0 : v - std::copysign(step, v);
    vc->wheelSteer = v;
    if (v == 0) returning_ = false;
  }
}

}  // namespace kb::desk
