#pragma once
#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"

// The level-select screen: makes the unlocked levels' buttons usable and hides their locks.
// It only ever unlocks; locked buttons keep the state the scene gives them.
class UIManager : public kb::Behaviour {
 public:
  KB_KIND(UIManager)
  void reflect(kb::Reflect& r) override;
  void Start() override;

  static constexpr int kLevels = 25;
  kb::RefList<kb::Button> levelButtons;  // entry k-1 is level k
  kb::RefList<kb::Image> lckedImage;     // the lock over each button, same order
};
