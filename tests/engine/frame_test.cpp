// Frame order, starts, contacts, lookup and scene switching on the headless world.
#include <gtest/gtest.h>

#include "engine/world_fixture.h"
#include "platform/behaviour.h"
#include "platform/world.h"

namespace {

// Checks the order in which the world runs starts, contacts, updates and scene switches, by
// comparing a log of strings with the exact sequence expected. Probe components in small JSON
// scenes append to this shared log from their callbacks, and a Switcher changes another object in
// the middle of a frame. The log outlives each scene and each test, so the fixture clears it in
// SetUp and tests clear it again to drop start events they do not care about. Contacts are handed
// to the world directly, without physics.
std::vector<std::string> g_events;

// Records every call it gets, tagged with its object's name.
struct Probe : kb::Behaviour {
  KB_KIND(Probe)
  bool destroyOther = false;
  bool deactivateOther = false;
  kb::Ref<kb::GameObject> wake;  // activated on the first contact
  Probe() { wantsUpdate(); }
  void reflect(kb::Reflect& r) override {
    r.field("destroyOther", destroyOther);
    r.field("deactivateOther", deactivateOther);
    r.field("wake", wake);
    // Scene bindings reach these two as "Probe.Ping" and "Probe.Take", so the names here must
    // match the strings in the JSON.
    r.method("Ping", [this] { g_events.push_back("ping " + gameObject().name()); });
    r.method("Take", [this](int n) { g_events.push_back("take " + std::to_string(n)); });
  }
  std::string me() const { return gameObject().name(); }
  void Start() override { g_events.push_back("start " + me()); }
  void Update() override { g_events.push_back("update " + me()); }
  void OnTriggerEnter(kb::GameObject& other) override {
    // Logged before the other object is touched, so the entry shows its name and tag as the
    // handler received them. An untagged object leaves a bare colon at the end, as in "enter
    // Bus<Cube:".
    g_events.push_back("enter " + me() + "<" + other.name() + ":" + other.tag());
    if (destroyOther) other.Destroy();
    if (deactivateOther) other.SetActive(false);
    if (wake) wake->SetActive(true);
  }
  void OnTriggerExit(kb::GameObject& other) override {
    g_events.push_back("leave " + me() + "<" + other.name());
  }
  void OnCollisionEnter(kb::GameObject& other) override {
    g_events.push_back("hit " + me() + "<" + other.name());
  }
};
KB_REGISTER(Probe);

// Once armed, its next Update does one thing to its target: "off", "on", "disable", "enable" or
// "destroy".
struct Switcher : kb::Behaviour {
  KB_KIND(Switcher)
  std::string action;
  kb::Ref<kb::GameObject> target;
  // Not reflected, so a scene cannot set it; the test arms the switcher by hand once the first
  // frames have run.
  bool armed = false;
  Switcher() { wantsUpdate(); }
  void reflect(kb::Reflect& r) override {
    r.field("action", action);
    r.field("target", target);
  }
  void Update() override {
    if (!armed) return;
    // Cleared before acting, so one arming gives one action and the following frame shows its
    // lasting effect.
    armed = false;
    if (action == "off") target->SetActive(false);
    if (action == "on") target->SetActive(true);
    // Switches just the component off, while "off" above switches the whole object, so both ways
    // of losing an Update are covered.
    if (action == "disable") target->get<Probe>()->setEnabled(false);
    if (action == "enable") target->get<Probe>()->setEnabled(true);
    if (action == "destroy") target->Destroy();
  }
};
KB_REGISTER(Switcher);

struct FrameTest : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    g_events.clear();
  }
  // Both objects must exist in the loaded scene, since the lookups are dereferenced. An inactive
  // object can be found and used here too.
  void contact(kb::ContactKind k, const char* a, const char* b) {
    world.deliver(kb::Contact{k, obj(a)->id(), obj(b)->id()});
  }
};

TEST_F(FrameTest, StartsRunOnceInSceneOrderThenUpdatesEveryFrame) {
  load(R"({"objects": [
    {"name": "A", "components": [{"type": "Probe"}]},
    {"name": "Off", "active": false, "components": [{"type": "Probe"}]},
    {"name": "B", "components": [{"type": "Probe", "enabled": false}]}
  ]})");
  // No frame has run yet: loading alone starts A, while the inactive object and the disabled
  // component get nothing.
  EXPECT_EQ(g_events, (std::vector<std::string>{"start A"}));
  frames(2);
  EXPECT_EQ(g_events, (std::vector<std::string>{"start A", "update A", "update A"}));
  g_events.clear();
  obj("Off")->SetActive(true);
  obj("B")->get<Probe>()->setEnabled(true);
  frames(1);
  // Both late starts come before the first Update of the frame, and the updates then follow scene
  // order, not the order of activation.
  EXPECT_EQ(g_events, (std::vector<std::string>{"start Off", "start B", "update A", "update Off",
                                                "update B"}));
  g_events.clear();
  obj("Off")->SetActive(false);
  obj("Off")->SetActive(true);
  frames(1);  // a second activation does not start it again
  EXPECT_EQ(g_events, (std::vector<std::string>{"update A", "update Off", "update B"}));
}

// The frame keeps the updaters that ran last time; any change, between frames or by an earlier
// Update in the same frame, must reach the ones after it at once.
TEST_F(FrameTest, UpdatesFollowChangesMadeBetweenFramesAndByEarlierUpdates) {
  using Events = std::vector<std::string>;
  // Switch has no Probe and so leaves no entry of its own; the log shows just whether Later was
  // updated.
  const Events both{"update First", "update Later"}, first{"update First"};
  struct Case {
    const char* action;
    const char* before;  // done from outside a frame ahead of the switcher's turn
    Events beforeFrame, actionFrame, after;
  } cases[] = {
      {"off", "", both, first, first},          {"destroy", "", both, first, first},
      {"disable", "", both, first, first},      {"on", "off", first, both, both},
      {"enable", "disable", first, both, both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    load(std::string(R"({"objects": [
      {"name": "First", "components": [{"type": "Probe"}]},
      {"name": "Switch", "components": [{"type": "Switcher", "action": ")") +
         c.action + R"(", "target": "Later"}]},
      {"name": "Later", "components": [{"type": "Probe"}]}
    ]})");
    // Lets one full frame pass first, so that the changes below meet a list of updaters that is
    // already in use.
    frames(1);
    std::string before = c.before;
    if (before == "off") obj("Later")->SetActive(false);
    if (before == "disable") obj("Later")->get<Probe>()->setEnabled(false);
    g_events.clear();
    frames(1);
    EXPECT_EQ(g_events, c.beforeFrame);
    // Switch stands between First and Later in the scene, so its action comes before Later's turn.
    // With "off" this same frame logs just "update First"; with "on" it logs both.
    obj("Switch")->get<Switcher>()->armed = true;
    g_events.clear();
    frames(1);
    EXPECT_EQ(g_events, c.actionFrame);
    g_events.clear();
    frames(1);
    EXPECT_EQ(g_events, c.after);
  }
}

TEST_F(FrameTest, ContactsReachBothSidesAndABatchSurvivesDestroy) {
  load(R"({"objects": [
    {"name": "Bus", "tag": "bus", "components": [
      {"type": "Probe", "destroyOther": true}, {"type": "Probe"}]},
    {"name": "Stop", "tag": "pick", "components": [{"type": "Probe"}]}
  ]})");
  g_events.clear();
  // One delivery calls both Probes on the bus, hence two equal entries although there was a single
  // contact.
  contact(kb::ContactKind::Enter, "Bus", "Stop");
  // The second behaviour on the bus still sees the stop that the first one destroyed;
  // the stop's own handler is not called once it is destroyed.
  EXPECT_EQ(g_events, (std::vector<std::string>{"enter Bus<Stop:pick", "enter Bus<Stop:pick"}));
  frames(1);
  EXPECT_EQ(obj("Stop"), nullptr);
}

TEST_F(FrameTest, InactiveOrDisabledReceiversGetNoContacts) {
  load(R"({"objects": [
    {"name": "Bus", "components": [{"type": "Probe"}]},
    {"name": "Zone", "components": [{"type": "Probe", "enabled": false}]},
    {"name": "Gate", "active": false, "components": [{"type": "Probe"}]}
  ]})");
  g_events.clear();
  // The disabled or inactive side stays silent, but the bus is still told. The silent object is
  // passed second here and first in the next call, so the result does not depend on the argument
  // order.
  contact(kb::ContactKind::Leave, "Bus", "Zone");
  contact(kb::ContactKind::Collide, "Gate", "Bus");
  EXPECT_EQ(g_events, (std::vector<std::string>{"leave Bus<Zone", "hit Bus<Gate"}));
}

TEST_F(FrameTest, ActivationInAContactStartsInTheSameFrame) {
  load(R"({"objects": [
    {"name": "Bus", "components": [{"type": "Probe", "wake": "Marker"}]},
    {"name": "Cube"},
    {"name": "Marker", "active": false, "components": [{"type": "Probe"}]}
  ]})");
  g_events.clear();
  contact(kb::ContactKind::Enter, "Bus", "Cube");
  frames(1);
  // Contacts are handled before the frame, so Marker is already active when starts run, and it
  // gets its start and its first update in one frame.
  EXPECT_EQ(g_events, (std::vector<std::string>{"enter Bus<Cube:", "start Marker", "update Bus",
                                                "update Marker"}));
}

TEST_F(FrameTest, FindWithTagSkipsInactiveObjectsAndSubtrees) {
  load(R"({"objects": [
    {"name": "Hidden", "active": false, "children": [{"name": "Inner", "tag": "bus"}]},
    {"name": "Off", "tag": "bus", "active": false},
    {"name": "On", "tag": "bus"},
    {"name": "Case", "tag": "Bus"}
  ]})");
  // Inner is active itself but sits under an inactive parent, and Off comes before On in the
  // scene, so a search that ignored activity would return the wrong object.
  ASSERT_NE(kb::findWithTag("bus"), nullptr);
  EXPECT_EQ(kb::findWithTag("bus")->name(), "On");
  EXPECT_EQ(kb::findWithTag("Bus")->name(), "Case");
  obj("On")->SetActive(false);
  // The active object tagged "Bus" is still there, so a null result also shows that tags are
  // matched by case.
  EXPECT_EQ(kb::findWithTag("bus"), nullptr);
}

TEST_F(FrameTest, BindingsCallOperationsAndSwitchObjects) {
  load(R"({"objects": [
    {"name": "Panel", "active": false},
    {"name": "Menu", "components": [{"type": "Probe"}]},
    {"name": "Go", "components": [{"type": "Button", "onClick": [
      {"call": "Probe.Ping"}, {"call": "Probe.Take", "arg": 7, "object": "Menu"},
      {"activate": "Panel"}]}]},
    {"name": "Dead", "components": [{"type": "Button", "interactable": false,
      "onClick": [{"call": "Probe.Ping"}]}]}
  ]})");
  g_events.clear();
  world.press(*obj("Go")->get<kb::Button>());
  world.press(*obj("Dead")->get<kb::Button>());
  // The first binding names no object, yet the call reaches the Probe on Menu. A single ping shows
  // that the button that is not interactable ran nothing.
  EXPECT_EQ(g_events, (std::vector<std::string>{"ping Menu", "take 7"}));
  EXPECT_TRUE(obj("Panel")->activeSelf());
}

TEST_F(FrameTest, LoadAtOnceAndInBackgroundReplaceTheSceneAtTheirFrames) {
  std::string second = write("second.json", R"({"name": "second", "objects": [
    {"name": "Two", "components": [{"type": "Probe"}]}]})");
  world.setSceneList({{"second", second}});
  load(R"({"name": "first", "objects": [{"name": "One", "components": [{"type": "Probe"}]}]})");
  kb::Ref<kb::GameObject> one(obj("One"));

  // This just files a request: the first frame after it still runs the old scene, and the second
  // one makes the switch.
  kb::Scenes::loadInBackground("second");
  frames(1);
  EXPECT_EQ(world.sceneName(), "first");  // the old scene keeps running one more frame
  frames(1);
  EXPECT_EQ(world.sceneName(), "second");
  EXPECT_FALSE(one);  // every object of the old scene is gone
  // The start is the last entry, so the new scene's object was started by the switching frame but
  // not yet updated in it.
  EXPECT_EQ(g_events.back(), "start Two");

  kb::Scenes::load("first");  // unknown name: treated as a file, which does not exist
  // The capture can begin after the load call because the request is carried out, and the error
  // printed, in the next frame.
  testing::internal::CaptureStderr();
  frames(1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "kerbside: scene error: first: no such scene in the scene list, and no such file\n");
  EXPECT_EQ(world.sceneName(), "second") << "the running scene goes on";
  EXPECT_NE(obj("Two"), nullptr);
}

TEST_F(FrameTest, ReferencesToAnOldSceneReadEmptyAfterReload) {
  std::string file = write("a.json", R"({"objects": [{"name": "X"}]})");
  world.loadSceneNow(file);
  kb::Ref<kb::GameObject> x(obj("X"));
  // Loads the same file again, so an object with the same name exists; the old reference must
  // still read empty rather than find the new X.
  world.loadSceneNow(file);
  EXPECT_FALSE(x);  // the new X lives in a new handle
  EXPECT_NE(obj("X"), nullptr);
  kb::RefList<kb::GameObject> list;
  // On an empty list both index 0, just past the end, and -1 must throw instead of reading outside
  // the list.
  EXPECT_THROW(list[0], kb::RefError);
  EXPECT_THROW(list[-1], kb::RefError);
}

}  // namespace
