#pragma once
#include "platform/behaviour.h"

// A stop's cut-scene volume for the figures tagged "p1" and "p2": swaps the arriving
// figure's stand-in and cuts between the stop's front and end cameras.
class Animenable : public kb::Behaviour {
 public:
  KB_KIND(Animenable)
  kb::Ref<kb::GameObject> p1, p2;                // shown when "p1" / "p2" arrives
  kb::Ref<kb::GameObject> civilian1, civilian2;  // hidden when "p1" / "p2" arrives
  kb::Ref<kb::GameObject> frontcam, endcam;

  void reflect(kb::Reflect& r) override;
  void OnTriggerEnter(kb::GameObject& other) override;

 private:
  kb::Sequence endcamera();   // end camera on after 1 s, then hands over
  kb::Sequence endcamera1();  // 0.5 s later both cameras off
};
