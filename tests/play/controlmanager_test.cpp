// Pause and level navigation: what each panel button stores, logs, loads and leaves behind.
#include <gtest/gtest.h>

#include <climits>

#include "engine/store.h"
#include "menus/levels.h"
#include "platform/vehicle.h"
#include "play/play_world.h"
#include "play/settings.h"

namespace {

struct Panel : PlayWorld {
  void press(const std::string& path) { world.press(*at(path).get<kb::Button>()); }
  // Every key in the store, as "key=value".
  std::vector<std::string> stored() {
    // Numbers are turned into text, so a stored 5 and a stored "5" look alike here. The order is
    // the store's own, which does not matter while the cases expect one entry at most.
    std::vector<std::string> out;
    for (auto& e : world.store()->all())
      out.push_back(e.key + "=" + (e.isInt ? std::to_string(e.number) : e.text));
    return out;
  }
  kb::VehicleController& bus() { return at("Bus").need<kb::VehicleController>("bus"); }
};

TEST_F(Panel, NextStoresTheFollowingLevelAndLoadsItOrReturnsToTheMenu) {
  struct Case {
    const char* button;
    int32_t level;
    std::vector<std::string> stored;  // also the only log line, "unlocked", when one is stored
    int32_t levelAfter;
    const char* scene;
  };
  // Next leads to gameplay and Next2 to gameplay1, except that levels 10 and 20 end a run: either
  // button then keeps the number and goes to Main. Only a following level within the sheet is
  // unlocked, so 19 stores level20, while 0 and 21 still move on to 1 and 22 but store nothing.
  const Case cases[] = {
      {"Next", 1, {"level2=unlocked"}, 2, "gameplay"},
      {"Next", 3, {"level4=unlocked"}, 4, "gameplay"},
      {"Next", 9, {"level10=unlocked"}, 10, "gameplay"},
      {"Next", 10, {}, 10, "Main"},
      {"Next2", 10, {}, 10, "Main"},
      {"Next2", 11, {"level12=unlocked"}, 12, "gameplay1"},
      {"Next", 15, {"level16=unlocked"}, 16, "gameplay"},
      {"Next2", 19, {"level20=unlocked"}, 20, "gameplay1"},
      {"Next", 19, {"level20=unlocked"}, 20, "gameplay"},
      {"Next", 20, {}, 20, "Main"},
      {"Next2", 20, {}, 20, "Main"},
      {"Next", 0, {}, 1, "gameplay"},
      {"Next2", 21, {}, 22, "gameplay1"},
      {"Next", -5, {}, -4, "gameplay"},
      {"Next", INT_MAX, {}, INT_MIN, "gameplay"},  // wraps instead of overflowing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " after level " + std::to_string(c.level));
    // A new store and an empty log for each case, or the level unlocked by the case before would
    // turn up in the exact comparisons below.
    world.setStore(kb::SqliteStore::inMemory());
    world.logLines().clear();
    // The cases that lead to Main start in gameplay; the others start in the scene their button
    // loads.
    const char* from = std::string(c.scene) == "gameplay1" ? "gameplay1" : "gameplay";
    play(c.level, from);
    world.setTimeScale(0.00001f);  // as a failed or completed level leaves it
    press(std::string("Canvas/Complete/") + c.button);
    EXPECT_EQ(world.timeScale(), 1.f);
    EXPECT_EQ(world.masterVolume(), 0.f);
    EXPECT_TRUE(active("Canvas/Loding"));
    EXPECT_EQ(stored(), c.stored);
    EXPECT_EQ(world.logLines(),
              c.stored.empty() ? std::vector<std::string>{} : std::vector<std::string>{"unlocked"});
    EXPECT_EQ(Levels::levelnum, c.levelAfter);
    frames(1);  // loading in the background: the play scene runs on, silent
    EXPECT_EQ(world.sceneName(), from);
    EXPECT_EQ(world.masterVolume(), 0.f);
    // The second frame completes the change; after the first, the old scene was still the current
    // one.
    frames(1);
    EXPECT_EQ(world.sceneName(), c.scene);
  }
}

TEST_F(Panel, NextSetsUpTheFollowingLevel) {
  play(9);
  press("Canvas/Complete/Next");
  // Two frames, because the first still runs the old scene.
  frames(2);
  ASSERT_EQ(world.sceneName(), "gameplay");
  EXPECT_FLOAT_EQ(at("Bus").transform().position().x, 1481.46f);  // level 10's start
  // The angle is compared exactly, as the set-up writes it without wrapping. Level 9 starts the
  // bus at x 985.24 with a turn of 59.596, so these checks also tell the two levels apart.
  EXPECT_EQ(at("Bus").transform().localEulerAngles().y, -359.929f);
  EXPECT_TRUE(active("Levels/L10"));
  EXPECT_FALSE(active("Levels/L9"));
  EXPECT_EQ(world.masterVolume(), 1.f);
}

TEST_F(Panel, PauseAndResume) {
  // The start-up scene sets the entry point that advertisement requests go through; without it
  // Pause would request nothing and the counts below would stay 0.
  world.loadSceneNow("load");
  ads().ready = true;
  play(4);
  bus().setEnabled(false);  // Resume must bring the controller back whatever its state
  press("Canvas/Pause");
  EXPECT_EQ(ads().requested, 1);
  EXPECT_EQ(ads().shown, 1);
  EXPECT_EQ(world.masterVolume(), 0.f);
  EXPECT_EQ(world.timeScale(), 0.f);
  EXPECT_TRUE(active("Canvas/PausePanel"));  // the button's own binding shows it
  EXPECT_FALSE(bus().enabled()) << "Pause leaves the controller alone";
  // Two seconds' worth of frames pass with the time scale at 0, and Resume still has to work after
  // them.
  frames(120);
  press("Canvas/PausePanel/Resume");
  EXPECT_TRUE(bus().enabled());
  EXPECT_EQ(world.timeScale(), 1.f);
  EXPECT_EQ(world.masterVolume(), 1.f);
  EXPECT_FALSE(active("Canvas/PausePanel"));
  press("Canvas/Pause");
  EXPECT_EQ(ads().requested, 2) << "every pause is a request";
  EXPECT_EQ(ads().shown, 2);
}

// The request returns at once whatever the service says; Pause's next steps run right after.
TEST_F(Panel, PauseWithoutAnAdvertOrBeforeAnyStartUpScreen) {
  struct Case {
    bool startUpSeen, ready;
    int requested, shown;
  };
  // After the start-up screen a request is counted even when nothing is ready to show. Before it
  // no request is made at all, even with an advertisement ready. Sound and time stop in each case.
  for (Case c : {Case{true, false, 1, 0}, {false, true, 0, 0}, {false, false, 0, 0}}) {
    SCOPED_TRACE(std::string(c.startUpSeen ? "after" : "before") + " the start-up screen, " +
                 (c.ready ? "ready" : "not ready"));
    // Clears the entry point set by the first case, which would otherwise outlive its scene and
    // let the later cases make requests.
    world.resetProcessState();
    if (c.startUpSeen) world.loadSceneNow("load");
    ads().ready = c.ready;
    if (!c.startUpSeen) ads().initialize("1234567", false);  // so a request could show one
    play(1);
    press("Canvas/Pause");
    EXPECT_EQ(ads().requested, c.requested);
    EXPECT_EQ(ads().shown, c.shown);
    EXPECT_EQ(world.masterVolume(), 0.f);
    EXPECT_EQ(world.timeScale(), 0.f);
  }
}

TEST_F(Panel, RestartReloadsTheSameLevelAtFullSpeed) {
  // Both rounds start in gameplay, so Restart2 ending in gameplay1 shows that the button, not the
  // scene it is pressed in, decides what is loaded.
  for (auto [button, scene] : {std::pair{"Restart", "gameplay"}, {"Restart2", "gameplay1"}}) {
    SCOPED_TRACE(button);
    play(6, "gameplay");
    world.setTimeScale(0.00001f);  // the failed panel
    world.setMasterVolume(0);
    at("Canvas/LevelFail").SetActive(true);
    press(std::string("Canvas/LevelFail/") + button);
    EXPECT_EQ(world.timeScale(), 1.f);
    EXPECT_EQ(world.masterVolume(), 0.f) << "the new scene's set-up turns the sound back on";
    // One frame is enough here, where Next needs two.
    frames(1);
    EXPECT_EQ(world.sceneName(), scene);
    EXPECT_EQ(Levels::levelnum, 6);
    EXPECT_TRUE(active("Levels/L6"));
    EXPECT_EQ(world.masterVolume(), 1.f);
    EXPECT_TRUE(stored().empty());
  }
}

TEST_F(Panel, HomeLeavesTimeAndSoundForTheMenu) {
  play(2);
  press("Canvas/Pause");
  press("Canvas/PausePanel/Home");
  // The scene changes although the time scale is still 0, so the load cannot depend on game time
  // passing. Unlike Next and Restart, Home does not set the scale back to 1.
  frames(1);
  EXPECT_EQ(world.sceneName(), "Main");
  EXPECT_EQ(world.timeScale(), 0.f);
  EXPECT_EQ(world.masterVolume(), 0.f);
  EXPECT_EQ(Levels::levelnum, 2);
}

TEST_F(Panel, RateOpensTheGameStorePageAndChangesNothingElse) {
  play(3);
  // Pausing first gives the test something to lose: a scale still at 0 and a panel still shown
  // prove that Rate does not resume the game.
  press("Canvas/Pause");
  press("Canvas/PausePanel/Rate");
  EXPECT_EQ(world.device()->urls, std::vector<std::string>{settings::kGameStorePage});
  EXPECT_EQ(world.timeScale(), 0.f);
  EXPECT_TRUE(active("Canvas/PausePanel"));
}

}  // namespace
