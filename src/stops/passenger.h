#pragma once
#include "platform/behaviour.h"

// Hides four passenger figures 10 s after it starts.
class passenger : public kb::Behaviour {
 public:
  KB_KIND(passenger)
  kb::Ref<kb::GameObject> p1, p2, p3, p4;

  void reflect(kb::Reflect& r) override;
  void Start() override { start(wait()); }

 private:
  kb::Sequence wait();
};
