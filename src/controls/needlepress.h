#pragma once
#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"

// Holds the "needle" flag true while a button is pressed (pres on press, unpres on release).
class Needlepress : public kb::Behaviour {
 public:
  KB_KIND(Needlepress)
  void reflect(kb::Reflect& r) override;

  void pres();
  void unpres();

  kb::Ref<kb::Animator> nedl;
};
