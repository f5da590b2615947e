#pragma once
#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"

// Steering scheme button for the bus found by its tag. The toggle follows the number of
// presses since the scene started, not the mode the bus is in.
class changecontrol : public kb::Behaviour {
 public:
  KB_KIND(changecontrol)
  void reflect(kb::Reflect& r) override;

  void changeControl1();  // odd presses switch the wheel on, even ones off
  void hidesteering();    // wheel off, toggle untouched

  kb::Ref<kb::GameObject> player1;

 private:
  bool b = false;
};
