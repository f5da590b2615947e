// The traffic that shares each level's route: every level of both play scenes has cars on its
// own road in both directions, found by the report from the paths the cars drive.
#include "app/level_report.h"

#include <gtest/gtest.h>

#include <string>

#include "content/content_world.h"

namespace {

struct SharingTest : ContentWorldTest {};

TEST_P(SharingTest, CarsShareTheRouteBothWays) {
  auto [scene, level] = GetParam();
  *kb::World::processInt("levelnum") = level;
  world.loadSceneNow(scene);
  std::vector<kb::SharingCar> cars = kb::sharingTraffic(world);
  int same = 0, oncoming = 0;
  for (const kb::SharingCar& c : cars) {
    EXPECT_GE(c.alongside, kb::kSharingLength) << c.path;
    EXPECT_NE(c.path.find("/Level" + std::to_string(level) + "/"), std::string::npos)
        << c.path << " belongs to another level";
    (c.sameWay ? same : oncoming) += 1;
  }
  EXPECT_GE(same, 1) << "no car drives the route's way on level " << level;
  EXPECT_GE(oncoming, 1) << "no car meets the bus on level " << level;
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, SharingTest, KB_EVERY_PLAY_LEVEL);

}  // namespace
