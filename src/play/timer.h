#pragma once
#include <string>

#include "platform/behaviour.h"
#include "platform/ref.h"
#include "platform/sequence.h"

// The level countdown: minutes and seconds counted down once per second of game time from
// the scene start; the level fails when the minutes run out.
class Timer : public kb::Behaviour {
 public:
  KB_KIND(Timer)
  void reflect(kb::Reflect& r) override;
  void Start() override;

  // A label's text for a number: plain decimal, no leading zeros, a fraction only when there
  // is one (5, 59, 29.5, -0.5).
  static std::string decimal(float value);

 private:
  kb::Sequence countdown();
  kb::Sequence waitfail();

  float TotalTime = 0;                // seconds part of the level's time at the start
  float TotalTime2 = 0;               // minutes part
  float LeftTime = 0;                 // seconds left in the current minute
  float LeftTime2 = 0;                // minutes left; -1 once the time is up
  kb::Ref<kb::GameObject> levelfail;  // the level-failed panel
  kb::Ref<kb::GameObject> loading;    // shown between the end of the time and the panel
  kb::Ref<kb::Text> timer1;           // seconds
  kb::Ref<kb::Text> timer2;           // minutes
};
