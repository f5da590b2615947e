#pragma once
#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"

// The garage: flips through the red, blue and white liveries and stores the chosen one.
// "Showing" is a livery's own active flag; the first showing one, in that order, decides.
class RotateBus : public kb::Behaviour {
 public:
  KB_KIND(RotateBus)
  void reflect(kb::Reflect& r) override;

  void Next();    // red, blue, white, red
  void prev();    // red, white, blue, red
  void Select();  // stores the livery and opens the levels panel
  void Back();    // back to the main menu, storing nothing

  kb::Ref<kb::GameObject> redbus;
  kb::Ref<kb::GameObject> blue;
  kb::Ref<kb::GameObject> white;
  kb::Ref<kb::GameObject> carselect;
  kb::Ref<kb::GameObject> levelspanel;
  kb::Ref<kb::GameObject> home;
};
