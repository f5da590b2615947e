#pragma once
#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"

// The camera button: swaps drv1 and drv2. Their own active flags are the only state.
class changecam : public kb::Behaviour {
 public:
  KB_KIND(changecam)
  void reflect(kb::Reflect& r) override;

  void ChangeCamera();

  kb::Ref<kb::GameObject> drv1;
  kb::Ref<kb::GameObject> drv2;
};
