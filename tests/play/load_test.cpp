// The start-up screen and the advertisement request that the whole game goes through.
#include <gtest/gtest.h>

#include "menus/load.h"
#include "play/play_world.h"
#include "play/settings.h"

namespace {

using StartUp = PlayWorld;

TEST_F(StartUp, ReadiesTheServiceAndShowsItsContentAfterThreeSeconds) {
  for (bool ready : {true, false}) {
    SCOPED_TRACE(ready ? "an advertisement ready" : "none ready");
    // Each pass starts from a reset process, so the request counts below start from zero and the
    // service is not yet initialised. The service is set up after the reset so that the reset
    // cannot undo it.
    world.resetProcessState();
    ads().ready = ready;
    // A finished level leaves the time scale and the volume at 0, so the screen has to put both
    // back to 1 when it loads.
    world.setTimeScale(0);
    world.setMasterVolume(0);
    world.loadSceneNow("load");
    EXPECT_TRUE(ads().initialized);
    EXPECT_EQ(ads().gameId, settings::kStartupGameId);
    EXPECT_FALSE(ads().testMode);
    EXPECT_EQ(world.timeScale(), 1.f);
    EXPECT_EQ(world.masterVolume(), 1.f);
    ASSERT_TRUE(::load::instance);
    EXPECT_EQ(::load::instance.screen.get(), &at("Screen").need<::load>("screen"));
    // At 60 frames a second, the request comes at frame 60 (59 + 1) and the swap to Play at frame
    // 180 (60 + 119 + 1). Stopping one frame short of each catches an early step as well as a late
    // one.
    frames(59);
    EXPECT_EQ(ads().requested, 0);
    frames(1);
    EXPECT_EQ(ads().requested, 1);
    EXPECT_EQ(ads().shown, ready ? 1 : 0);
    frames(119);
    EXPECT_TRUE(active("Loading"));
    EXPECT_FALSE(active("Play"));
    frames(1);
    EXPECT_FALSE(active("Loading"));
    EXPECT_TRUE(active("Play"));
    seconds(10);
    EXPECT_EQ(ads().requested, 1) << "one request per start";
  }
}

TEST_F(StartUp, AnAdvertThatBecomesReadyLaterIsNotShownByTheScreen) {
  world.loadSceneNow("load");
  // Two seconds is past the request at one second, so readiness comes too late and must not
  // trigger a second try.
  seconds(2);
  ads().ready = true;
  seconds(5);
  EXPECT_EQ(ads().requested, 1);
  EXPECT_EQ(ads().shown, 0);
}

TEST_F(StartUp, AnInitialisedServiceKeepsItsFirstIdentifier) {
  // The first initialisation wins: the screen's own call changes neither the identifier nor the
  // test mode.
  ads().initialize(settings::kSecondLoadingGameId, true);  // the second loading screen came first
  world.loadSceneNow("load");
  kb::Ref<::load> first = ::load::instance.screen;
  world.loadSceneNow("load");
  EXPECT_EQ(ads().gameId, settings::kSecondLoadingGameId);
  EXPECT_TRUE(ads().testMode);
  ASSERT_NE(::load::instance.screen.get(), nullptr);
  EXPECT_EQ(::load::instance.screen.get(), &at("Screen").need<::load>("screen"));
  EXPECT_FALSE(first) << "the first screen went with its scene";
}

TEST_F(StartUp, RequestsOutliveTheScreensScene) {
  ads().ready = true;
  // No frame runs between the two loads, so the screen's timed request is not reached and both
  // counted requests come from the direct calls.
  world.loadSceneNow("load");
  world.loadSceneNow("Main");
  EXPECT_FALSE(::load::instance.screen) << "the screen itself is gone";
  ::load::instance.ShowAdvert();
  ::load::instance.ShowAdvert();
  EXPECT_EQ(ads().requested, 2);
  EXPECT_EQ(ads().shown, 2);
}

TEST_F(StartUp, BeforeAnyStartUpScreenARequestDoesNothing) {
  // The service is initialised and ready here, which leaves the missing start-up screen as the
  // reason nothing is requested.
  ads().initialize(settings::kStartupGameId, false);
  ads().ready = true;
  world.loadSceneNow("Main");
  EXPECT_FALSE(::load::instance);
  ::load::instance.ShowAdvert();
  EXPECT_EQ(ads().requested, 0);
  EXPECT_EQ(ads().shown, 0);
}

TEST_F(StartUp, LinkButtonsOpenTheirPages) {
  world.loadSceneNow("load");
  // The buttons sit under Play, which becomes active at three seconds.
  seconds(3);
  for (const char* b : {"Play/Rate", "Play/Quorvel", "Play/Tarvenix", "Play/More"})
    world.press(*at(b).get<kb::Button>());
  EXPECT_EQ(world.device()->urls,
            (std::vector<std::string>{settings::kGameStorePage, settings::kFirstOtherGame,
                                      settings::kSecondOtherGame, settings::kDeveloperPage}));
  EXPECT_EQ(world.timeScale(), 1.f);
  EXPECT_EQ(world.masterVolume(), 1.f);
}

}  // namespace
