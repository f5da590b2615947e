/*
 * Puts three buses into one steering mode from a single shared toggle, without asking any bus
 * which mode it is in.
 */
#include "controls/controlchange1.h"

#include "platform/reflect.h"
#include "platform/vehicle.h"

void Controlchange1::reflect(kb::Reflect& r) {
  r.field("red", red);
  r.field("blue", blue);
  r.field("white", white);
  r.method("Control", [this] { Control(); });
}

void Controlchange1::Control() {
  // 1 means the last press switched the wheels on. It starts at 0, so the first press takes the
  // else branch; a bus changed elsewhere falls back in line at the next press.
  if (check == 1) {
    red->need<kb::VehicleController>("red").SteeringWheelOff();
    blue->need<kb::VehicleController>("blue").SteeringWheelOff();
    white->need<kb::VehicleController>("white").SteeringWheelOff();
    check = 0;
  } else {
    red->need<kb::VehicleController>("red").SteeringWheelOn();
    blue->need<kb::VehicleController>("blue").SteeringWheelOn();
    white->need<kb::VehicleController>("white").SteeringWheelOn();
    check = 1;
  }
}

KB_REGISTER(Controlchange1);
