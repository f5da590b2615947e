// Link buttons open their one address and change nothing else; the link settings hold.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/backends.h"
#include "engine/world_fixture.h"
#include "play/settings.h"

namespace {

using LinksTest = WorldTest;

TEST_F(LinksTest, EachLinkOpensItsAddressAndNothingElse) {
  load(R"({"objects": [
    {"name": "Menu", "components": [
      {"type": "Levels", "load1": "Load1", "load2": "Load2", "play": "Play"}, {"type": "Rateuss"}]},
    {"name": "Load1"}, {"name": "Load2", "active": false}, {"name": "Play", "active": false}]})");
  world.setTimeScale(0.5f);
  world.setMasterVolume(0.25f);
  const struct {
    const char* op;
    const char* url;
  } links[] = {
      {"Rateuss.rateus", settings::kGameStorePage},
      {"Levels.rateus", settings::kGameStorePage},
      {"Levels.more", settings::kDeveloperPage},
      {"Levels.Privacy", settings::kPrivacyPage},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.op);
    // The device adds to this list, so it is emptied for each link; the comparison below then
    // fails on a second address as well as on a wrong one.
    world.device()->urls.clear();
    ASSERT_TRUE(world.callOperation(l.op, nullptr, false, 0));
    EXPECT_EQ(world.device()->urls, std::vector<std::string>{l.url});
    // A frame lets a delayed scene change show itself. Four frames at half speed are about 0.03 s,
    // far short of the 3 s at which the menu swaps Load1 for Play.
    frames(1);
    EXPECT_EQ(world.timeScale(), 0.5f);
    EXPECT_EQ(world.masterVolume(), 0.25f);
    EXPECT_TRUE(obj("Load1")->activeSelf());
    EXPECT_FALSE(obj("Load2")->activeSelf());
    EXPECT_EQ(world.sceneName(), "scene");
  }
}

TEST(LinkSettings, FiveDistinctAddressesAndTwoDifferentSevenDigitIds) {
  // A set drops duplicates, so it holds five entries only if no two addresses are equal.
  std::set<std::string> urls{settings::kGameStorePage, settings::kDeveloperPage,
                             settings::kPrivacyPage, settings::kFirstOtherGame,
                             settings::kSecondOtherGame};
  EXPECT_EQ(urls.size(), 5u);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the address begins with the secure scheme.
  for (const std::string& u : urls) EXPECT_EQ(u.rfind("https://", 0), 0u) << u;
  for (std::string id : {settings::kStartupGameId, settings::kSecondLoadingGameId}) {
    EXPECT_EQ(id.size(), 7u) << id;
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
  }
  // With one side a std::string the texts are compared; two char pointers would be compared by
  // address.
  EXPECT_NE(std::string(settings::kStartupGameId), settings::kSecondLoadingGameId);
}

}  // namespace
