#pragma once
#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/sequence.h"

// A traffic car's stop zone: the car halts with still wheels and sounds its horn while the
// bus is in the zone; its wheels turn again when the bus leaves and it drives on 4 s later.
// Every entry and exit counts on its own: nothing tracks whether the bus is inside.
class avoidtrafic : public kb::Behaviour {
 public:
  KB_KIND(avoidtrafic)
  void reflect(kb::Reflect& r) override;
  void OnTriggerEnter(kb::GameObject& other) override;
  void OnTriggerExit(kb::GameObject& other) override;

  void stop1();
  void play1();

  kb::RefList<kb::GameObject> wheels;  // each carries a wheelrotation
  kb::Ref<kb::GameObject> car;         // carries the traffic path follower
  kb::Ref<kb::SoundSource> Horn;

 private:
  kb::Sequence Waitfor11();  // resumes the car; never cancelled by a later entry
};
