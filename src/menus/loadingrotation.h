#pragma once
#include "platform/behaviour.h"

// Loading spinner: 30 degrees a second of game time about its own z axis.
class loadingrotation : public kb::Behaviour {
 public:
  KB_KIND(loadingrotation)
  loadingrotation() { wantsUpdate(); }
  void Update() override;
};
