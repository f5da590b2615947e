#pragma once
#include "platform/behaviour.h"

// Turns its object about its own axes: 1 degree about x and y every frame; 1 degree a second of
// game time about z.
class camrotate2 : public kb::Behaviour {
 public:
  KB_KIND(camrotate2)
  camrotate2() { wantsUpdate(); }
  void Update() override;
};
