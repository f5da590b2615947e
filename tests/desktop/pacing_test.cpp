// Frame pacing's timing: vsync trusted only while it holds frames back, a sleep to the cap
// otherwise, a cap asked for always, UI-only scenes at half the default cap, none at 0.
#include "app/desktop/pacing.h"

#include <gtest/gtest.h>

namespace {

using kb::desk::FramePacer;

// Frames that each take `work` seconds, for `seconds`, sleeping what the pacer says: the
// frames a second that come out.
double run(FramePacer& p, double work, double seconds, double* clock) {
  int frames = 0;
  double start = *clock;
  while (*clock - start < seconds) {
    *clock += work;
    *clock += p.sleepAfterFrame(*clock);
    ++frames;
  }
  return frames / (*clock - start);
}

TEST(FramePacer, HoldsTheFrameRateWhereVsyncDoesNot) {
  struct Case {
    const char* what;
    int fps;
    bool asked, vsync, uiOnly;
    double work;  // s of work a frame
    double want;  // frames a second after the first second
  };
  const Case cases[] = {
      {"no vsync: the default cap", 60, false, false, false, 0.002, 60},
      {"vsync granted but frames race past the display: found out, then capped", 60, false, true,
       false, 0.002, 60},
      {"a cap asked for holds under vsync too", 30, true, true, false, 0.002, 30},
      {"a menu sleeps to half the default cap", 60, false, false, true, 0.002, 30},
      {"an asked cap holds in menus too", 50, true, false, true, 0.002, 50},
      {"frames slower than the cap are never slowed further", 60, false, false, false, 0.025, 40},
      {"0: uncapped", 0, true, false, false, 0.002, 500},
  };
  for (const Case& c : cases) {
    FramePacer p(c.fps, c.asked, 60);
    p.setVsync(c.vsync);
    p.setUiOnly(c.uiOnly);
    double clock = 0;
    run(p, c.work, 1, &clock);
    EXPECT_NEAR(run(p, c.work, 3, &clock), c.want, c.want * 0.02) << c.what;
  }
}

TEST(FramePacer, TrustsVsyncThatHoldsFramesBack) {
  FramePacer p(60, false, 60);
  p.setVsync(true);
  double clock = 0;
  // The swap waits for the display: a frame every 1/60 s without any sleep.
  for (int f = 0; f < 300; ++f) {
    clock += 1.0 / 60;
    EXPECT_EQ(p.sleepAfterFrame(clock), 0) << "frame " << f;
  }
  EXPECT_FALSE(p.sleeping());
}

}  // namespace
