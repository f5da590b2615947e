#pragma once
#include <cstdint>

#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "platform/sequence.h"
#include "play/gamestate.h"

// The main menu: level buttons, link buttons and the current level number.
class Levels : public kb::Behaviour {
 public:
  KB_KIND(Levels)
  void reflect(kb::Reflect& r) override;
  void Start() override;

  // Level buttons: the level number counts at once, the play scene follows 2 s later.
  void LevelSelection(int index);   // "gameplay"
  void LevelSelection2(int index);  // "gameplay1"
  void rateus();
  void more();
  void Privacy();

  kb::Ref<kb::GameObject> load1;  // covers the menu for its first 3 seconds
  kb::Ref<kb::GameObject> load2;  // shown from a level press until the play scene replaces us
  kb::Ref<kb::GameObject> play;

  // The current level number, 1-based; process-wide, 0 at process start.
  static inline int32_t& levelnum = gamestate::levelnum;

 private:
  kb::Sequence wait();
  kb::Sequence level1();
  kb::Sequence level2();
};
