#pragma once
#include "platform/behaviour.h"

// Turns its object about its own axes: 30 degrees about x every frame, whatever the frame time
// (traffic wheels).
class wheelrotation : public kb::Behaviour {
 public:
  KB_KIND(wheelrotation)
  wheelrotation() { wantsUpdate(); }
  void Update() override;
};
