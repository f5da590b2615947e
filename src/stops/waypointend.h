#pragma once
#include "platform/behaviour.h"

// The end of a boarding walk (bound to the boarding follower's path event): the two walkers
// turn to the bus and stand, and 0.3 s later become seated figures.
class Waypointend : public kb::Behaviour {
 public:
  KB_KIND(Waypointend)
  kb::Ref<kb::Animator> anim1, anim2;  // the walkers' controllers; their objects are turned
  kb::Ref<kb::GameObject> sitperson1, sitperson2;
  kb::Ref<kb::GameObject> person1, person2;

  void reflect(kb::Reflect& r) override;
  void Waypoint();

 private:
  kb::Sequence wait();
};
