// Route guidance points at the nearest stop the level still has.
#include <gtest/gtest.h>

#include "engine/world_fixture.h"
#include "engine/guide.h"

namespace {

using GuideTest = WorldTest;

TEST_F(GuideTest, PointsAtTheNearestStopStillToServe) {
  load(R"({"objects": [
    {"name": "Bus", "position": [0, 0, 0], "rotation": [0, 90, 0], "components": [
      {"type": "Guide", "arrow": "Bus/Arrow", "label": "Label"}],
     "children": [{"name": "Arrow", "position": [0, 3, 0]}]},
    {"name": "Label", "components": [{"type": "Text"}]},
    {"name": "Served", "tag": "drop", "position": [0, 0, 5],
     "components": [{"type": "BoxCollider", "trigger": true, "enabled": false}]},
    {"name": "Hidden", "tag": "pick", "active": false, "position": [1, 0, 1]},
    {"name": "East", "tag": "pickp", "position": [30, 0, 40]},
    {"name": "Far", "tag": "park", "position": [0, 0, -200]},
    {"name": "Tree", "tag": "hit", "position": [0, 0, 2]}
  ]})");
  frames(1);
  auto* g = obj("Bus")->get<kb::Guide>();
  EXPECT_EQ(g->next, obj("East")->id());
  EXPECT_FLOAT_EQ(g->distance, 50);
  EXPECT_EQ(obj("Label")->get<kb::Text>()->text, "50 m");
  // World yaw towards +x+z, whatever the bus's own heading.
  EXPECT_NEAR(obj("Bus/Arrow")->transform().eulerAngles().y, 36.87, 0.01);

  obj("East")->Destroy();
  frames(1);
  EXPECT_EQ(g->next, obj("Far")->id());
  obj("Far")->Destroy();
  frames(1);
  EXPECT_FLOAT_EQ(g->distance, -1);
  EXPECT_FALSE(obj("Bus/Arrow")->activeSelf());
  EXPECT_EQ(obj("Label")->get<kb::Text>()->text, "");
}

// The guide keeps the stops it found between frames: every change to the tree after that
// (activity, tags, new parents, movement, colliders) must still count on the next frame.
TEST_F(GuideTest, FollowsChangesToTheTreeAfterItsFirstLook) {
  load(R"({"objects": [
    {"name": "Bus", "components": [{"type": "Guide"}]},
    {"name": "Far", "tag": "park", "position": [0, 0, 100]},
    {"name": "Group", "active": false, "children": [
      {"name": "Hidden", "tag": "pick", "position": [0, 0, 50]}]},
    {"name": "Tree", "position": [0, 0, 30]},
    {"name": "Stop", "tag": "drop", "position": [0, 0, 20],
     "components": [{"type": "BoxCollider", "trigger": true, "enabled": false}]}
  ]})");
  auto* g = obj("Bus")->get<kb::Guide>();
  frames(1);
  EXPECT_EQ(g->next, obj("Far")->id());
  obj("Group")->SetActive(true);  // a parent shown again
  frames(1);
  EXPECT_EQ(g->next, obj("Group/Hidden")->id());
  obj("Tree")->setTag("pick");  // a tag given at run time
  frames(1);
  EXPECT_EQ(g->next, obj("Tree")->id());
  obj("Stop")->get<kb::BoxCollider>()->setEnabled(true);  // its volume can act again
  frames(1);
  EXPECT_EQ(g->next, obj("Stop")->id());
  obj("Far")->transform().setLocalPosition({0, 0, 5});  // moved, nothing else changed
  frames(1);
  EXPECT_EQ(g->next, obj("Far")->id());
  EXPECT_FLOAT_EQ(g->distance, 5);
  kb::GameObject* added = world.createObject("Added", nullptr);
  added->setTag("pickall");
  added->transform().setLocalPosition({0, 0, 1});
  frames(1);
  EXPECT_EQ(g->next, added->id());
}

}  // namespace
