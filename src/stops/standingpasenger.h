#pragma once
#include "platform/behaviour.h"

// On a drop-off volume for two passengers, disabled until the bus stops there: hides the
// stop's effect after 1 s, and 10 s later swaps the two walkers for two standing figures.
class Standingpasenger : public kb::Behaviour {
 public:
  KB_KIND(Standingpasenger)
  kb::Ref<kb::GameObject> p1, p2;  // walking figures, hidden at the end
  kb::Ref<kb::GameObject> s1, s2;  // standing figures, shown at the end
  kb::Ref<kb::GameObject> part;    // the stop's effect object

  void reflect(kb::Reflect& r) override;
  void Start() override { start(waitfor()); }

 private:
  kb::Sequence waitfor();
};
