#include "play/timer.h"

#include "platform/decimal.h"
#include "platform/reflect.h"
#include "platform/world.h"
#include "play/gamestate.h"

void Timer::reflect(kb::Reflect& r) {
  r.field("TotalTime", TotalTime);
  r.field("TotalTime2", TotalTime2);
  r.field("levelfail", levelfail);
  r.field("loading", loading);
  r.field("timer1", timer1);
  r.field("timer2", timer2);
}

void Timer::Start() {
  start(countdown());
}

std::string Timer::decimal(float value) {
  if (value == 0) return "0";         // no "-0"
  return kb::shortestDecimal(value);  // 59 not 59.000000
}

// Minutes after the first last 59 seconds: the seconds go from 1 straight to 59 of the next
// minute, and the time is up when the minutes would go below 0.
kb::Sequence Timer::countdown() {
  LeftTime = TotalTime;
  LeftTime2 = TotalTime2;
  for (;;) {
    if (LeftTime2 == -1) {
      loading->SetActive(true);
      kb::Audio::setMasterVolume(0);
      start(waitfail());
      co_return;
    }
    if (LeftTime == 0) co_return;
    LeftTime -= 1;
    timer1->text = decimal(LeftTime);
    timer2->text = decimal(LeftTime2);
    co_await kb::wait(1);
    if (LeftTime == 1) {
      LeftTime = 60;
      LeftTime2 -= 1;
    }
  }
}

kb::Sequence Timer::waitfail() {
  co_await kb::wait(1);
  gamestate::showAdvert();
  co_await kb::wait(1);
  loading->SetActive(false);
  levelfail->SetActive(true);
  kb::Time::setTimeScale(0.00001f);  // all but frozen, not paused
}

KB_REGISTER(Timer);
