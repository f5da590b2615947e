#pragma once
#include "platform/behaviour.h"

// The sound switch: while its object is active the game is silent, overriding every
// operation that turns the master volume back up. It leaves the volume at 0 when switched off.
class soundoff : public kb::Behaviour {
 public:
  KB_KIND(soundoff)
  soundoff() { wantsUpdate(); }
  void Update() override;
};
