#pragma once
#include "platform/behaviour.h"

// A marker volume: each time the bus enters, shows `cube1`, then hides `obj`.
class Cubeobjon : public kb::Behaviour {
 public:
  KB_KIND(Cubeobjon)
  kb::Ref<kb::GameObject> cube1;
  kb::Ref<kb::GameObject> obj;

  void reflect(kb::Reflect& r) override;
  void OnTriggerEnter(kb::GameObject& other) override;
};
