// Scenario contacts arrive as physics would deliver them: none from a switched-off collider or
// an object out of the scene, and behaviours a contact enabled start on the contact's clock.
#include <gtest/gtest.h>

#include <string>

#include "app/scenario.h"
#include "engine/world_fixture.h"
#include "platform/behaviour.h"

namespace {

// Shows itself by activating `flag` when it starts.
struct LateStarter : kb::Behaviour {
  KB_KIND(LateStarter)
  kb::Ref<kb::GameObject> flag;
  void reflect(kb::Reflect& r) override { r.field("flag", flag); }
  // Start is the only place that touches the flag, so an active flag proves that Start has run.
  void Start() override { flag->SetActive(true); }
};
KB_REGISTER(LateStarter);

// Writes "enters leaves collisions" into its label; enables the LateStarter of what it enters.
struct ContactProbe : kb::Behaviour {
  KB_KIND(ContactProbe)
  kb::Ref<kb::Text> label;
  // Not reflected, so a scenario can read these counts only through the label.
  int enters = 0, leaves = 0, collisions = 0;
  void reflect(kb::Reflect& r) override { r.field("label", label); }
  void OnTriggerEnter(kb::GameObject& other) override {
    ++enters;
    // Enabled from inside the contact, so the scenario's next expectation shows whether Start ran
    // as part of that step.
    if (auto* late = other.get<LateStarter>()) late->setEnabled(true);
    show();
  }
  void OnTriggerExit(kb::GameObject&) override {
    ++leaves;
    show();
  }
  void OnCollisionEnter(kb::GameObject&) override {
    ++collisions;
    show();
  }
  void show() {
    label->text =
        std::to_string(enters) + " " + std::to_string(leaves) + " " + std::to_string(collisions);
  }
};
KB_REGISTER(ContactProbe);

// Each object is one kind of contact partner: Volume has a live trigger and a LateStarter still
// switched off, Off has nothing but disabled colliders, Bare has no collider, and Asleep has a
// live trigger on an inactive object.
const char* kScene = R"({"name": "contacts", "objects": [
  {"name": "Bus", "components": [{"type": "ContactProbe", "label": "Count"},
                                 {"type": "BoxCollider", "trigger": true}]},
  {"name": "Volume", "components": [{"type": "BoxCollider", "trigger": true},
                                    {"type": "LateStarter", "enabled": false, "flag": "Volume/On"}],
   "children": [{"name": "On", "active": false}]},
  {"name": "Off", "components": [{"type": "BoxCollider", "enabled": false},
                                 {"type": "BoxCollider", "trigger": true, "enabled": false}]},
  {"name": "Bare"},
  {"name": "Asleep", "active": false, "components": [{"type": "BoxCollider", "trigger": true}]},
  {"name": "Count", "components": [{"type": "Text", "text": "0 0 0"}]}
]})";

using ScenarioContactTest = WorldTest;

// The first four contacts must leave the label at 0 0 0, since Off and Asleep cannot touch
// anything. Bare does count, giving 0 0 1, so having no collider is not treated like having a
// disabled one. The last leave names Volume as its object, yet the probe on Bus must count it: a
// contact reaches both sides, whichever is named first.
TEST_F(ScenarioContactTest, ContactsFollowWhatPhysicsWouldReport) {
  write("contacts.json", kScene);
  std::string file = write("run.json", R"({"scenes": {"contacts": "contacts.json"}, "steps": [
    {"load": "contacts"},
    {"enter": {"object": "Bus", "other": "Off"}},
    {"collide": {"object": "Off", "other": "Bus"}},
    {"leave": {"object": "Bus", "other": "Off"}},
    {"enter": {"object": "Bus", "other": "Asleep"}},
    {"expect": {"text": {"Count": "0 0 0"}}},
    {"collide": {"object": "Bus", "other": "Bare"}},
    {"expect": {"text": {"Count": "0 0 1"}}},
    {"enter": {"object": "Bus", "other": "Volume"}},
    {"expect": {"text": {"Count": "1 0 1"}, "active": {"Volume/On": true}}},
    {"leave": {"object": "Volume", "other": "Bus"}},
    {"expect": {"text": {"Count": "1 1 1"}}}
  ]})");
  kb::ScenarioResult r = kb::runScenario(world, file);
  // Passes on each failure the runner recorded, so the test log shows which expectation broke and
  // not just that the run failed.
  for (auto& f : r.failures) ADD_FAILURE() << f;
  EXPECT_TRUE(r.passed);
}

}  // namespace
