#pragma once
#include <cstdint>

#include "platform/behaviour.h"

// On the bus: parking marks, message volumes, hazard volumes and strikes on obstacles.
// A crash shows its message, takes the controls away and fails the level 5 s later.
class trigger : public kb::Behaviour {
 public:
  KB_KIND(trigger)

  kb::Ref<kb::GameObject> levelcomplete;  // only ever hidden here, when the fail panel shows
  kb::Ref<kb::GameObject> levelfail;
  kb::Ref<kb::GameObject> cantrol;  // on-screen driving controls
  kb::Ref<kb::GameObject> crash;    // crash indicator, up until the fail panel
  kb::Ref<kb::SoundSource> crashh;
  kb::Ref<kb::GameObject> message;
  kb::Ref<kb::Text> fwtext;       // the crash message inside `message`
  kb::Ref<kb::GameObject> park;   // shown while the bus stands in a parking volume
  kb::Ref<kb::GameObject> park1;  // shown while it does not
  kb::Ref<kb::Text> hittext;      // remaining hit allowance
  kb::Ref<kb::Text> cubetext;     // on for 4 s after a message volume

  void reflect(kb::Reflect& r) override;
  void OnTriggerEnter(kb::GameObject& other) override;
  void OnTriggerExit(kb::GameObject& other) override;
  void OnCollisionEnter(kb::GameObject& other) override;

 private:
  void crashSteps(const char* text);
  kb::Sequence waitfor();
  kb::Sequence Waitfor1();  // the level-fail sequence

  int32_t chek = 2;  // strikes left on "hit" objects; the crash comes when it reaches 0
};
