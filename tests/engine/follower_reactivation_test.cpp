// A follower keeps its finished run when its object is hidden and shown again; enabling it
// again is what starts a new run.
#include <gtest/gtest.h>

#include "engine/world_fixture.h"
#include "platform/pathfollower.h"

namespace {

using FollowerReactivationTest = WorldTest;

TEST_F(FollowerReactivationTest, ShowingTheObjectAgainDoesNotRestartAFinishedWalk) {
  load(R"({"objects": [
    {"name": "Path", "children": [{"name": "A", "position": [0, 0, 0]}, {"name": "B", "position": [0, 0, 4]}]},
    {"name": "Walker", "components": [{"type": "PathFollower", "role": "boarding", "paths": ["Path"],
      "speed": 8, "startOnEnable": true}]}
  ]})");
  auto* f = kb::PathFollower::find(*obj("Walker"), kb::PathFollower::Role::Boarding);
  frames(60);
  EXPECT_FALSE(f->running);
  EXPECT_NEAR(obj("Walker")->transform().position().z, 4, 1e-3);

  obj("Walker")->SetActive(false);
  frames(2);
  obj("Walker")->SetActive(true);
  frames(2);
  EXPECT_FALSE(f->running);
  EXPECT_NEAR(obj("Walker")->transform().position().z, 4, 1e-3);

  f->Disable();
  f->Enable();
  frames(1);
  EXPECT_TRUE(f->running);
  EXPECT_LT(obj("Walker")->transform().position().z, 1);
}

}  // namespace
