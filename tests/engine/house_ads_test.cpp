// The desktop build's house advertisements: ready a while after initialising, a card that
// may close after a few seconds, the next one prepared from the close, and a switch to off.
#include "engine/house_ads.h"

#include <gtest/gtest.h>

#include "engine/world_fixture.h"
#include "platform/services.h"

namespace {

void run(kb::HouseAds& ads, double seconds) {
  for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) ads.update(1.0 / 60);
}

TEST(HouseAds, ReadyAFewSecondsAfterInitialisingAndOnlyThen) {
  kb::HouseAds ads;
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
  kb::HouseAds ads;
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

using HouseAdsWorldTest = WorldTest;

TEST_F(HouseAdsWorldTest, RealTimeDrivesItSoAPausedGameStillGetsItsAdvertisement) {
  auto owned = std::make_unique<kb::HouseAds>();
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
