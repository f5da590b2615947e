#pragma once
#include "platform/behaviour.h"

// As Standingpasenger, for a drop-off volume where all four passengers get off.
class Standingpassengerall : public kb::Behaviour {
 public:
  KB_KIND(Standingpassengerall)
  kb::Ref<kb::GameObject> p1, p2, p3, p4;  // walking figures, hidden at the end
  kb::Ref<kb::GameObject> s1, s2, s3, s4;  // standing figures, shown at the end
  kb::Ref<kb::GameObject> part;            // the stop's effect object

  void reflect(kb::Reflect& r) override;
  void Start() override { start(waitfor()); }

 private:
  kb::Sequence waitfor();
};
