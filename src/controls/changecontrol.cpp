/*
 * Flips a remembered toggle at each press and applies it to the steering wheel of the tagged bus.
 */
#include "controls/changecontrol.h"

#include "platform/reflect.h"
#include "platform/vehicle.h"
#include "platform/world.h"

void changecontrol::reflect(kb::Reflect& r) {
  r.field("player1", player1);
  r.method("changeControl1", [this] { changeControl1(); });
  r.method("hidesteering", [this] { hidesteering(); });
}

void changecontrol::changeControl1() {
  // Looked up again at each press, so hidesteering later acts on the bus of the latest press.
  player1 = kb::findWithTag("bus");
  bool was = b;
  b = !b;
  auto& controller = player1->need<kb::VehicleController>("player1");
  if (was) {
    controller.SteeringWheelOff();
  } else {
    controller.SteeringWheelOn();
  }
}

// As b keeps its value, a press after one press and a hide switches the wheel off again.
void changecontrol::hidesteering() {
  if (!player1) return;  // no bus named yet and none looked up: nothing to hide
  player1->need<kb::VehicleController>("player1").SteeringWheelOff();
}

KB_REGISTER(changecontrol);
