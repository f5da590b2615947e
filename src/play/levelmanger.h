#pragma once
#include <cstdint>

#include "platform/behaviour.h"
#include "platform/ref.h"
#include "platform/sequence.h"

// The level manager of a play scene: sets up the current level when the scene starts and
// hands the bus to the player after a 3-second opening shot.
class levelmanger : public kb::Behaviour {
 public:
  KB_KIND(levelmanger)
  void reflect(kb::Reflect& r) override;
  void Start() override;

  // Places the bus, the driving camera and the waiting passengers of the current level,
  // starts the level sound and seats the passengers a level begins with. Levels 1 to 20 only.
  void levelmanage();

 private:
  kb::Sequence wait();
  void chooseLivery();

  kb::RefList<kb::GameObject> levels;  // entry 0 is level 1
  kb::Ref<kb::GameObject> player;      // the bus; replaced by the object tagged "bus" at start
  kb::Ref<kb::GameObject> red;
  kb::Ref<kb::GameObject> red2;
  kb::Ref<kb::GameObject> blue;
  kb::Ref<kb::GameObject> blue2;
  kb::Ref<kb::GameObject> white;
  kb::Ref<kb::GameObject> white2;
  kb::Ref<kb::GameObject> passenger1;
  kb::Ref<kb::GameObject> passenger2;
  kb::Ref<kb::GameObject> passenger3;
  kb::Ref<kb::GameObject> passenger4;
  kb::Ref<kb::GameObject> sittingp1;
  kb::Ref<kb::GameObject> sittingp2;
  kb::Ref<kb::GameObject> sittingp3;
  kb::Ref<kb::GameObject> sittingp4;
  kb::Ref<kb::GameObject> startcam;  // opening shot, gone after 3 s
  kb::Ref<kb::GameObject> control;   // on-screen driving controls, shown after 3 s
  kb::Ref<kb::SoundSource> station;  // after the opening on levels 2 and 12
  kb::Ref<kb::SoundSource> drop;     // after the opening on levels 5 and 15
  kb::Ref<kb::GameObject> drvcam;    // driving camera, placed with the bus
  kb::Ref<kb::SoundSource> city;     // level sound of levels 11 to 20
  kb::Ref<kb::SoundSource> offraod;  // level sound of levels 1 to 10
};
