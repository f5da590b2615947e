// The boarding walk of a real level, driven to its end by the autopilot: the walk that ends
// last fires the path event whose handler turns both walkers to the bus, and that heading
// stands; the follower turns a walker only while it walks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/autopilot.h"
#include "content/content_world.h"
#include "platform/object.h"
#include "platform/pathfollower.h"

namespace {

using Role = kb::PathFollower::Role;

struct BoardingWalkTest : ContentWorldTest {};

TEST_P(BoardingWalkTest, WalkersFaceTheBusAsTheEndOfTheWalkSetsThem) {
  auto [scene, level] = GetParam();
  *kb::World::processInt("levelnum") = level;
  world.loadSceneNow(scene);
  kb::GameObject* walkers[] = {world.findPath("Walkers/P1"), world.findPath("Walkers/P2")};
  ASSERT_NE(walkers[0], nullptr);
  ASSERT_NE(walkers[1], nullptr);
  kb::Autopilot pilot(world);
  bool walked[2] = {false, false}, ended[2] = {false, false};
  int f = 0;
  for (; f < 60 * 400 && pilot.outcome() == kb::Autopilot::Outcome::Running; ++f) {
    pilot.update();
    world.frame(1.0 / 60.0);
    for (int k = 0; k < 2; ++k) {
      kb::PathFollower* board = kb::PathFollower::find(*walkers[k], Role::Boarding);
      ASSERT_NE(board, nullptr);
      walked[k] = walked[k] || (board->enabled() && board->running);
      ended[k] = ended[k] || (walked[k] && !board->running);
    }
    if (ended[0] && ended[1]) break;
  }
  ASSERT_TRUE(ended[0] && ended[1]) << "the boarding walks never ended";
  // The frame the last walk ended in: the end handler's heading (-30 degrees) on both, not
  // the way the last walker moved.
  for (int k = 0; k < 2; ++k) {
    EXPECT_TRUE(walkers[k]->activeInHierarchy());
    float yaw = walkers[k]->transform().eulerAngles().y;
    EXPECT_NEAR(std::remainder(yaw + 30.0f, 360.0f), 0, 0.5f)
        << "walker " << k + 1 << " ends at " << yaw << " degrees in frame " << f;
  }
}

// Levels whose walkers 1 and 2 board along "Board12" to its end, in both play scenes.
INSTANTIATE_TEST_SUITE_P(Board12, BoardingWalkTest,
                         ::testing::Combine(::testing::Values("gameplay", "gameplay1"),
                                            ::testing::Values(1, 4, 14)),
                         sceneLevelName);

}  // namespace
