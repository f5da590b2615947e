#pragma once
#include "platform/behaviour.h"

// Shows `obj` once, when its own object first takes part in the scene.
class enable : public kb::Behaviour {
 public:
  KB_KIND(enable)
  kb::Ref<kb::GameObject> obj;

  void reflect(kb::Reflect& r) override { r.field("obj", obj); }
  void Start() override { obj->SetActive(true); }
};
