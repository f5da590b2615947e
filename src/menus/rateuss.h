#pragma once
#include "platform/behaviour.h"

// A rate button on its own: opens the game's store page.
class Rateuss : public kb::Behaviour {
 public:
  KB_KIND(Rateuss)
  void reflect(kb::Reflect& r) override;
  void rateus();
};
