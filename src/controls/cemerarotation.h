#pragma once
#include "platform/behaviour.h"

// Turns its object about its own axes: -0.7 degree about x and y every frame; -0.7 degree a second
// of game time about z.
class cemerarotation : public kb::Behaviour {
 public:
  KB_KIND(cemerarotation)
  cemerarotation() { wantsUpdate(); }
  void Update() override;
};
