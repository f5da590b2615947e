// The level countdown: what the labels show second by second, when the level fails, and the
// failure's timetable.
#include <gtest/gtest.h>

#include <cmath>

#include "play/play_world.h"
#include "play/timer.h"

namespace {

using Labels = std::pair<std::string, std::string>;  // seconds, minutes

TEST(TimerLabel, PlainDecimalText) {
  const std::pair<float, const char*> cases[] = {
      {5, "5"},
      {59, "59"},
      {60, "60"},
      {1, "1"},
      {0, "0"},
      {-0.0f, "0"},
      {-1, "-1"},
      {-3, "-3"},
      {29.5f, "29.5"},
      {-0.5f, "-0.5"},
      {0.1f, "0.1"},
      {123.25f, "123.25"},
      {1e7f, "10000000"},
      {16777216.f, "16777216"},
      {-2147483648.f, "-2147483648"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(Timer::decimal(value), text) << value;
}

struct Countdown : PlayWorld {
  // A scene with only the countdown; a start-up screen has run, so requests reach the service.
  void start(const std::string& seconds, const std::string& minutes) {
    world.loadSceneNow("load");
    load(R"({"objects": [
      {"name": "Seconds", "components": [{"type": "Text", "text": "s"}]},
      {"name": "Minutes", "components": [{"type": "Text", "text": "m"}]},
      {"name": "Loading", "active": false}, {"name": "Fail", "active": false},
      {"name": "Clock", "components": [{"type": "Timer", "TotalTime": )" +
         seconds + R"(, "TotalTime2": )" + minutes + R"(, "levelfail": "Fail",
        "loading": "Loading", "timer1": "Seconds", "timer2": "Minutes"}]}]})");
  }
  Labels labels() {
    return {at("Seconds").get<kb::Text>()->text, at("Minutes").get<kb::Text>()->text};
  }
};

// What the labels show during second t of a countdown from S seconds and M minutes (whole,
// S at least 2): S-1 down to 1 beside M, then 59 down to 1 beside each lower minute.
Labels shown(int s, int m, int t) {
  if (t < s - 1) return {std::to_string(s - 1 - t), std::to_string(m)};
  int later = t - (s - 1);
  return {std::to_string(59 - later % 59), std::to_string(m - 1 - later / 59)};
}

TEST_F(Countdown, LabelsEverySecondAndTheMomentTheTimeIsUp) {
  const std::pair<int, int> cases[] = {{60, 2}, {2, 1}, {2, 0}, {10, 0}, {31, 1}};
  for (auto [s, m] : cases) {
    SCOPED_TRACE(std::to_string(s) + " s, " + std::to_string(m) + " min");
    start(std::to_string(s), std::to_string(m));
    const int failsAt = (s - 1 + 59 * m) * 60;  // frames
    for (int frame = 0; frame < failsAt; ++frame) {
      ASSERT_EQ(labels(), shown(s, m, frame / 60)) << "frame " << frame;
      ASSERT_FALSE(active("Loading")) << "frame " << frame;
      frames(1);
    }
    EXPECT_TRUE(active("Loading"));
    EXPECT_EQ(world.masterVolume(), 0.f);
    EXPECT_EQ(labels(), shown(s, m, failsAt / 60 - 1)) << "the last display stays";
  }
}

TEST_F(Countdown, FailureRequestsAnAdvertThenShowsThePanelAllButFrozen) {
  ads().ready = true;
  start("60", "2");
  seconds(177);
  EXPECT_TRUE(active("Loading"));
  int before = ads().requested;
  frames(59);
  EXPECT_EQ(ads().requested, before);
  frames(1);
  EXPECT_EQ(ads().requested, before + 1);
  EXPECT_EQ(ads().shown, 1);
  EXPECT_EQ(world.timeScale(), 1.f);
  frames(59);
  EXPECT_FALSE(active("Fail"));
  frames(1);
  EXPECT_FALSE(active("Loading"));
  EXPECT_TRUE(active("Fail"));
  EXPECT_FLOAT_EQ(world.timeScale(), 0.00001f);
  EXPECT_EQ(world.masterVolume(), 0.f);
  EXPECT_EQ(ads().requested, before + 1) << "one request per failure";
}

TEST_F(Countdown, NoAdvertReadyTheFailureGoesOn) {
  start("3", "0");
  seconds(4);
  EXPECT_EQ(ads().requested, 1);
  EXPECT_EQ(ads().shown, 0);
  seconds(1);
  EXPECT_TRUE(active("Fail"));
}

TEST_F(Countdown, MinutesOfMinusOneFailAtOnceBeforeAnyLabel) {
  start("60", "-1");
  EXPECT_TRUE(active("Loading"));
  EXPECT_EQ(world.masterVolume(), 0.f);
  EXPECT_EQ(labels(), Labels("s", "m"));
  seconds(2);
  EXPECT_TRUE(active("Fail"));
}

// Starting values that never meet the exact tests: no failure by time, however long.
TEST_F(Countdown, ValuesThatNeverRunOut) {
  struct Case {
    const char *seconds, *minutes;
    Labels first, after30s;
  };
  const Case cases[] = {
      {"1", "3", {"0", "3"}, {"0", "3"}},           // shows 0, then ends quietly
      {"0", "3", {"s", "m"}, {"s", "m"}},           // ends at once, labels untouched
      {"30.5", "1", {"29.5", "1"}, {"-0.5", "1"}},  // never meets 1 or 0
      {"3", "-2", {"2", "-2"}, {"31", "-3"}},       // minutes run on below -1
      {"-4", "0", {"-5", "0"}, {"-35", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.seconds) + " s, " + c.minutes + " min");
    start(c.seconds, c.minutes);
    EXPECT_EQ(labels(), c.first);
    seconds(30);
    EXPECT_EQ(labels(), c.after30s);
    seconds(600);
    EXPECT_FALSE(active("Loading"));
    EXPECT_EQ(world.masterVolume(), 1.f);
  }
}

TEST_F(Countdown, PauseDelaysTheFailureByThePause) {
  start("10", "0");
  seconds(3);
  world.setTimeScale(0);
  seconds(10);
  EXPECT_EQ(labels().first, "6");
  world.setTimeScale(1);
  frames(6 * 60 - 1);
  EXPECT_FALSE(active("Loading"));
  frames(1);
  EXPECT_TRUE(active("Loading"));
}

}  // namespace
