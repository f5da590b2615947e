#pragma once
#include "platform/behaviour.h"

// A marker volume: shows `cube1` each time the bus enters.
class Cubeon : public kb::Behaviour {
 public:
  KB_KIND(Cubeon)
  kb::Ref<kb::GameObject> cube1;

  void reflect(kb::Reflect& r) override { r.field("cube1", cube1); }
  void OnTriggerEnter(kb::GameObject& other) override;
};
