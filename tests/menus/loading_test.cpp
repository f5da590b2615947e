// The second loading screen's process-wide handle and the advertisement requests that go
// through the start-up screen.
#include <gtest/gtest.h>

#include "engine/backends.h"
#include "engine/world_fixture.h"
#include "menus/load.h"
#include "menus/secondloading.h"

namespace {

struct LoadingTest : WorldTest {
  kb::HeadlessAds& ads() { return *dynamic_cast<kb::HeadlessAds*>(world.ads()); }
};

const char* kSecondLoading =
    R"({"objects": [{"name": "Screen", "components": [{"type": "SecondLoading"}]}]})";

TEST_F(LoadingTest, SecondLoadingInstanceNamesTheLatestScreenAndEmptiesWithItsScene) {
  load(kSecondLoading);
  SecondLoading* first = obj("Screen")->get<SecondLoading>();
  EXPECT_EQ(SecondLoading::instance.get(), first);
  world.unloadScene();
  EXPECT_FALSE(SecondLoading::instance);  // a handle: nothing dangles once the scene is gone
  load(kSecondLoading);
  EXPECT_EQ(SecondLoading::instance.get(), obj("Screen")->get<SecondLoading>());
}

// Once a start-up screen has been seen (its scene gone since), the menu's request falls at 1 s and
// loadads' at its scene start; the content shows at 3 s whether an advertisement showed or not.
TEST_F(LoadingTest, MenuAndLoadadsRequestThroughTheStartupScreen) {
  for (bool ready : {true, false}) {
    SCOPED_TRACE(ready ? "advertisement ready" : "none ready");
    world.resetProcessState();
    ads().ready = ready;
    load(R"({"objects": [{"name": "Screen", "components": [
      {"type": "load", "loading": "Loading", "play": "Content"}]},
      {"name": "Loading"}, {"name": "Content", "active": false}]})");
    ASSERT_TRUE(::load::instance);
    load(R"({"objects": [
      {"name": "Menu", "components": [{"type": "Levels", "load1": "Load1", "load2": "Load2",
                                       "play": "Play"}]},
      {"name": "Load1"}, {"name": "Load2", "active": false}, {"name": "Play", "active": false},
      {"name": "Ads", "active": false, "components": [{"type": "loadads"}]}]})");
    EXPECT_EQ(ads().requested, 0);
    frames(59);
    EXPECT_EQ(ads().requested, 0);
    frames(1);
    EXPECT_EQ(ads().requested, 1);
    EXPECT_EQ(ads().shown, ready ? 1 : 0);
    EXPECT_FALSE(obj("Play")->activeSelf());
    frames(120);
    EXPECT_TRUE(obj("Play")->activeSelf());
    EXPECT_FALSE(obj("Load1")->activeSelf());
    EXPECT_EQ(ads().requested, 1);
    obj("Ads")->SetActive(true);
    frames(1);
    EXPECT_EQ(ads().requested, 2);
    EXPECT_EQ(ads().shown, ready ? 2 : 0);
  }
}

}  // namespace
