#pragma once
#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"

// Jumps to a fresh screen press that lands on its own collider: to the point 100 units
// along the press's camera ray, whatever the distance of the hit. Holding moves nothing.
class Steermove : public kb::Behaviour {
 public:
  KB_KIND(Steermove)
  Steermove() { wantsUpdate(); }
  void reflect(kb::Reflect& r) override;
  void Start() override;
  void Update() override;

  static constexpr float kReach = 100;  // units along the ray
  kb::Ref<kb::BoxCollider> coll;        // replaced at start by our own collider
};
