// The desktop build's house advertisements: ready a while after initialising, a card that
// may close after a few seconds, the next one prepared from the close, and a switch to off.
#include "engine/house_ads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/world_fixture.h"
#include "platform/services.h"

namespace {

void run(kb::HouseAds& ads, double seconds) {
  for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) ads.update(1.0 / 60);
}

TEST(HouseAds, ReadyAFewSecondsAfterInitialisingAndOnlyThen) {
  kb::HouseAds ads(true, kb::HouseAds::kNoCap);
  run(ads, 10);
  EXPECT_FALSE(ads.isInitialized());
  EXPECT_FALSE(ads.isReady()) << "nothing is prepared before the service is initialised";
  ads.show();
  EXPECT_FALSE(ads.showing());

  ads.initialize("4829103", true);
  EXPECT_TRUE(ads.isInitialized());
  run(ads, kb::HouseAds::kPrepareSeconds - 0.1);
  EXPECT_FALSE(ads.isReady());
  run(ads, 0.1);
  EXPECT_TRUE(ads.isReady());

  ads.initialize("4829117", false);  // the first initialisation holds for the run
  EXPECT_EQ(ads.gameId(), "4829103");
  EXPECT_TRUE(ads.testMode());
}

TEST(HouseAds, TheCardClosesOnlyAfterItsSecondsAndTheNextOneIsPreparedFromThen) {
  kb::HouseAds ads(true, kb::HouseAds::kNoCap);
  ads.initialize("4829103", false);
  run(ads, kb::HouseAds::kPrepareSeconds);
  ads.show();
  EXPECT_TRUE(ads.showing());
  EXPECT_EQ(ads.shownCount(), 1);
  EXPECT_FALSE(ads.isReady()) << "the prepared one is on the screen";
  ads.show();
  EXPECT_EQ(ads.shownCount(), 1) << "a second request while it shows adds nothing";

  run(ads, kb::HouseAds::kCloseAfter - 0.1);
  EXPECT_FALSE(ads.closable());
  EXPECT_FALSE(ads.close());
  EXPECT_TRUE(ads.showing());
  EXPECT_GT(ads.secondsUntilClosable(), 0);
  run(ads, 0.1);
  EXPECT_TRUE(ads.closable());
  EXPECT_TRUE(ads.close());
  EXPECT_FALSE(ads.showing());

  EXPECT_FALSE(ads.isReady());
  run(ads, kb::HouseAds::kPrepareSeconds);
  EXPECT_TRUE(ads.isReady());
  ads.show();
  EXPECT_EQ(ads.shownCount(), 2);
}

TEST(HouseAds, TurnedOffItInitialisesButNeverHasOneReady) {
  kb::HouseAds ads(false);
  ads.initialize("4829103", false);
  run(ads, 60);
  EXPECT_TRUE(ads.isInitialized());
  EXPECT_FALSE(ads.isReady());
  ads.show();
  EXPECT_FALSE(ads.showing());
}

// A session as the game asks: a request at every menu, pause, fail and home (here every 7 s of
// real time, from the first second on), each shown one closed as soon as it may be.
std::vector<double> shownAt(kb::HouseAds& ads, double sessionSeconds, double initialiseAt) {
  std::vector<double> shown;
  const double dt = 1.0 / 60;
  int frames = static_cast<int>(sessionSeconds / dt);
  for (int f = 0; f <= frames; ++f) {
    double t = f * dt;
    if (f == static_cast<int>(initialiseAt / dt)) ads.initialize("4829103", false);
    if (ads.closable()) ads.close();
    if (f % (7 * 60) == 60 && ads.isReady()) {
      ads.show();
      shown.push_back(std::round(t * 1000) / 1000);
    }
    ads.update(dt);
  }
  return shown;
}

TEST(HouseAds, NoneInTheFirstMinuteThenAtMostOneEveryTwoMinutes) {
  kb::HouseAds ads;
  std::vector<double> shown = shownAt(ads, 600, 0.5);
  // Requests fall at 1, 8, 15, ... s: the first after 60 s is at 64 s, then the first ones
  // at least 120 s after each show.
  EXPECT_EQ(shown, (std::vector<double>{64, 190, 316, 442, 568}));
  EXPECT_EQ(ads.shownCount(), 5);
  EXPECT_GT(ads.secondsUntilReady(), 0);

  // Initialised late in the session: the first minute counts from the session's start, and
  // the service still needs its few seconds to prepare.
  kb::HouseAds late;
  EXPECT_EQ(shownAt(late, 200, 100), (std::vector<double>{106}));

  kb::HouseAds off(false);
  EXPECT_TRUE(shownAt(off, 600, 0.5).empty()) << "turned off stays off";
}

using HouseAdsWorldTest = WorldTest;

TEST_F(HouseAdsWorldTest, RealTimeDrivesItSoAPausedGameStillGetsItsAdvertisement) {
  auto owned = std::make_unique<kb::HouseAds>(true, kb::HouseAds::kNoCap);
  kb::HouseAds& ads = *owned;
  world.setAds(std::move(owned));
  load(R"({"objects": []})");
  world.setTimeScale(0);
  kb::Ads::initialize("4829103", false);
  frames(static_cast<int>(kb::HouseAds::kPrepareSeconds * 60));
  EXPECT_TRUE(kb::Ads::isReady());
  kb::Ads::show();
  frames(static_cast<int>(kb::HouseAds::kCloseAfter * 60));
  EXPECT_TRUE(ads.close());
}

}  // namespace
