// The advertisement requests of the completion, traffic-car and crash sequences: one each, at
// their moment, and the step after a request runs in the same frame whether or not one shows.
#include <gtest/gtest.h>

#include <string>

#include "engine/backends.h"
#include "engine/world_fixture.h"
#include "menus/load.h"

namespace {

struct AdvertTest : WorldTest {
  kb::HeadlessAds* ads = nullptr;

  void open(const char* scene, bool ready) {
    world.loadSceneNow(std::string(KERBSIDE_TEST_DIR) + "/fixtures/stops/" + scene);
    load::instance.set = true;  // a start-up screen has run in this process
    ads = dynamic_cast<kb::HeadlessAds*>(world.ads());
    ASSERT_NE(ads, nullptr);
    ads->initialize("test", true);
    ads->ready = ready;
  }
};

TEST_F(AdvertTest, EachSequenceRequestsOneAdvertisementAtItsMoment) {
  struct Case {
    const char* scene;
    const char* other;
    kb::ContactKind kind;
    int strikes;
    int requestFrame;   // after the contact
    const char* panel;  // shown in the same frame as the request, or after it
    int panelFrame;
  };
  const Case cases[] = {
      // park: completion starts 2 s in; its request comes 1 s and 1 s at scale 0.3 later.
      {"boarding.json", "Route/Stops/Park", kb::ContactKind::Enter, 1, 120 + 180 + 200,
       "Route/Canvas/LevelComplete", 120 + 180 + 400},
      {"boarding.json", "Route/Stops/Car", kb::ContactKind::Enter, 1, 120, "Route/Canvas/LevelFail",
       180},
      {"hazards.json", "Rock", kb::ContactKind::Collide, 2, 300, "Canvas/LevelFail", 300},
      {"hazards.json", "Spikes", kb::ContactKind::Enter, 1, 300, "Canvas/LevelFail", 300},
  };
  for (bool ready : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.other) + (ready ? " ready" : " none ready"));
      world.unloadScene();
      world.resetProcessState();
      open(c.scene, ready);
      std::string bus = std::string(c.scene) == "hazards.json" ? "Bus" : "Route/Bus";
      for (int i = 0; i < c.strikes; ++i)
        world.deliver(kb::Contact{c.kind, obj(bus)->id(), obj(c.other)->id()});
      frames(c.requestFrame - 1);
      EXPECT_EQ(ads->requested, 0);
      frames(1);
      EXPECT_EQ(ads->requested, 1);
      EXPECT_EQ(ads->shown, ready ? 1 : 0);
      frames(c.panelFrame - c.requestFrame);
      EXPECT_TRUE(obj(c.panel)->activeSelf());
      frames(2000);
      EXPECT_EQ(ads->requested, 1);
    }
  }
}

TEST_F(AdvertTest, NoStartUpScreenYetMeansNoRequestAndTheSequenceGoesOn) {
  open("hazards.json", true);
  load::instance.set = false;
  world.deliver(kb::Contact{kb::ContactKind::Enter, obj("Bus")->id(), obj("Spikes")->id()});
  frames(300);
  EXPECT_EQ(ads->requested, 0);
  EXPECT_TRUE(obj("Canvas/LevelFail")->activeSelf());
}

}  // namespace
