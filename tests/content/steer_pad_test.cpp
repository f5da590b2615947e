// The Steermove scheme's touch pad in the real play scenes: a press anywhere in the middle of
// the screen reaches it (a ray of at most 100 m) from both driving views, chase and cab.
#include <gtest/gtest.h>

#include <string>

#include "content/content_world.h"
#include "platform/object.h"
#include "platform/world.h"

namespace {

using SteerPadTest = ContentWorldTest;

TEST_P(SteerPadTest, APressReachesThePadFromEitherDrivingView) {
  auto [scene, level] = GetParam();
  *kb::World::processInt("levelnum") = level;
  world.loadSceneNow(scene);
  // Driving as after PLAY: the driving cameras instead of the opening shot.
  world.findPath("Bus/StartCam")->SetActive(false);
  world.findPath("Bus/DriveCam")->SetActive(true);
  kb::GameObject* pad = world.findPath("Bus/DriveCam/SteerPad");
  ASSERT_NE(pad, nullptr);
  const kb::BoxCollider* box = pad->get<kb::BoxCollider>();
  for (const char* view : {"Chase", "Cab"}) {
    SCOPED_TRACE(view);
    bool chase = std::string(view) == "Chase";
    world.findPath("Bus/DriveCam/Chase")->SetActive(chase);
    world.findPath("Bus/DriveCam/Cab")->SetActive(!chase);
    for (int f = 0; f < 30; ++f) world.frame(1.0 / 60.0);
    kb::Camera* cam = kb::mainCamera();
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->gameObject().name(), view);
    // The middle of the screen, and well out towards its edges.
    for (float fx : {0.5f, 0.25f, 0.75f})
      for (float fy : {0.5f, 0.3f, 0.7f}) {
        kb::Ray ray = cam->ScreenPointToRay(fx * world.screenWidth, fy * world.screenHeight,
                                            world.screenWidth, world.screenHeight);
        kb::RayHit hit;
        EXPECT_TRUE(box->Raycast(ray, 100, hit)) << "at " << fx << ", " << fy;
      }
  }
  // And the press itself, as the game handles it: the pad comes to 100 m along the ray.
  kb::Camera* cam = kb::mainCamera();
  kb::Ray ray = cam->ScreenPointToRay(world.screenWidth / 2, world.screenHeight / 2,
                                      world.screenWidth, world.screenHeight);
  world.pointerDown(world.screenWidth / 2, world.screenHeight / 2);
  world.frame(1.0 / 60.0);
  world.pointerUp();
  EXPECT_LT((pad->transform().position() - ray.at(100)).length(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(LevelOne, SteerPadTest,
                         ::testing::Combine(::testing::Values("gameplay", "gameplay1"),
                                            ::testing::Values(1)),
                         sceneLevelName);

}  // namespace
