#pragma once
#include "platform/behaviour.h"

// As Animenable, for the figures tagged "p3" and "p4".
class animenable2 : public kb::Behaviour {
 public:
  KB_KIND(animenable2)
  kb::Ref<kb::GameObject> civilian3, civilian4;  // hidden when "p3" / "p4" arrives
  kb::Ref<kb::GameObject> p3, p4;                // shown when "p3" / "p4" arrives
  kb::Ref<kb::GameObject> frontcam, endcam;

  void reflect(kb::Reflect& r) override;
  void OnTriggerEnter(kb::GameObject& other) override;

 private:
  kb::Sequence endcamera();
  kb::Sequence endcamera1();
};
