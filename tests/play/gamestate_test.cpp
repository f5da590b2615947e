// The state the game shares across scenes: one current level number however it is named, the
// advertisement entry point, and the links the front end's card opens.
#include "play/gamestate.h"

#include <gtest/gtest.h>

#include "engine/backends.h"
#include "engine/world_fixture.h"
#include "menus/levels.h"
#include "menus/load.h"
#include "play/settings.h"

namespace {

using GameStateTest = WorldTest;

TEST_F(GameStateTest, TheLevelNumberIsOneVariableByEveryName) {
  ASSERT_EQ(kb::World::processInt("levelnum"), &gamestate::levelnum);
  *kb::World::processInt("levelnum") = 7;
  EXPECT_EQ(Levels::levelnum, 7);
  Levels::levelnum = 9;
  EXPECT_EQ(gamestate::levelnum, 9);
  world.resetProcessState();
  EXPECT_EQ(Levels::levelnum, 0);
}

TEST_F(GameStateTest, AdvertsAreAskedForOnlyOnceTheEntryPointIsSet) {
  auto* ads = dynamic_cast<kb::HeadlessAds*>(world.ads());
  ASSERT_NE(ads, nullptr);
  ads->initialized = ads->ready = true;
  gamestate::showAdvert();
  EXPECT_EQ(ads->requested, 0);
  load::instance.set = true;  // as a start-up screen's start does
  EXPECT_TRUE(gamestate::advertEntry);
  gamestate::showAdvert();
  EXPECT_EQ(ads->requested, 1);
  EXPECT_EQ(ads->shown, 1);
  world.resetProcessState();
  EXPECT_FALSE(load::instance) << "a fresh process has no entry point";
}

TEST_F(GameStateTest, TheGameRegistersItsOtherGamesLinks) {
  EXPECT_STREQ(kb::World::link("otherGame1"), settings::kFirstOtherGame);
  EXPECT_STREQ(kb::World::link("otherGame2"), settings::kSecondOtherGame);
  EXPECT_STREQ(kb::World::link("otherGame3"), "");
}

}  // namespace
