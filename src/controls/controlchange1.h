#pragma once
#include <cstdint>

#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"

// Steering scheme button for the three livery buses at once, shown or not, so the mode
// holds whichever livery plays.
class Controlchange1 : public kb::Behaviour {
 public:
  KB_KIND(Controlchange1)
  void reflect(kb::Reflect& r) override;

  void Control();  // first press: all wheels on; next: all off; and so on

  kb::Ref<kb::GameObject> red;
  kb::Ref<kb::GameObject> blue;
  kb::Ref<kb::GameObject> white;

 private:
  int32_t check = 0;
};
