#pragma once
#include "platform/behaviour.h"

// Loading spinner: 40 degrees a second of game time backwards about the world z angle.
class Loadrotater : public kb::Behaviour {
 public:
  KB_KIND(Loadrotater)
  Loadrotater() { wantsUpdate(); }
  void Update() override;
};
