// Knocks, bumps, wobbles and camera shake from real Bullet contacts of a driven bus.
#include "engine/feedback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/physics_fixture.h"

namespace {

// Drives a bus under real physics into a cone or a wall and checks which sound is heard, how loud
// it is, and how wobble and shake die away. loadWith builds the scene and sets bus, so it must run
// before driveUntilHeard, which steps frames until the world's list of played sounds has an entry.
// A second fixture does without driving: it delivers contacts by hand and reads the title once the
// fail panel is shown.
struct FeedbackTest : PhysicsTest {
  kb::VehicleController* bus = nullptr;
  void loadWith(const std::string& objects) {
    load(std::string(R"({"objects": [)") + kGround + "," +
         busObject(R"(, {"type": "Feedback", "knock": "/Knock", "bump": "/Bump"})") + "," +
         R"({"name": "Knock", "components": [{"type": "SoundSource", "clip": "knock"}]},
            {"name": "Bump", "components": [{"type": "SoundSource", "clip": "bump"}]}, )" +
         objects + "]}");
    // Looked up again on every load, since a pointer into the previous scene would be stale.
    bus = obj("Bus")->get<kb::VehicleController>();
  }
  std::vector<std::string> played() {
    std::vector<std::string> out;
    for (auto& p : world.played()) out.push_back(p.path);
    return out;
  }
  // Holds about `speed` m/s until something was heard or the time is up; returns the bus's
  // speed just before the first sound.
  float driveUntilHeard(float speed, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      // Taken before the frame steps, because an impact in that frame already changes the speed.
      float before = bus->speed;
      // Full throttle below the target and none at or above it, with no braking, so the speed
      // hovers near the target.
      bus->throttle = bus->speed < speed ? 1.0f : 0.0f;
      frames(1);
      // A list that is not empty on entry ends the drive after one frame, so older sounds must be
      // cleared first.
      if (!world.played().empty()) return before;
    }
    return bus->speed;
  }
};

TEST_F(FeedbackTest, AStruckConeKnocksWobblesInPlaceAndShakesTheCamera) {
  loadWith(R"({"name": "Cone", "tag": "hit", "position": [0, 0, 14],
               "components": [{"type": "BoxCollider", "size": [0.5, 0.8, 0.5],
                               "center": [0, 0.4, 0]}]})");
  kb::ObjectId cone = obj("Cone")->id();
  EXPECT_EQ(kb::wobbleDegrees(world, cone), 0);
  driveUntilHeard(5, 8);
  EXPECT_EQ(played(), std::vector<std::string>{"Knock#SoundSource"});
  kb::Vec3 shake = kb::cameraShake(world);
  EXPECT_GT(shake.length(), 0.01f) << "a jolt right after the strike";
  kb::Vec3 before = obj("Cone")->transform().position();
  float most = 0;
  bool swungBothWays = false;
  float first = 0;
  for (int f = 0; f < 60; ++f) {
    frames(1);
    float w = kb::wobbleDegrees(world, cone);
    // Keeps the first swing that is not zero as the reference: after 2 degrees, a later -1.5 gives
    // the product -3, which proves a swing to the other side.
    if (first == 0) first = w;
    swungBothWays = swungBothWays || w * first < 0;
    most = std::max(most, std::fabs(w));
  }
  EXPECT_GT(most, 3) << "it wobbles";
  EXPECT_TRUE(swungBothWays) << "to and fro, not a lean";
  // Compared with exact zero, so the shake has to end within these 60 frames, not just become
  // small.
  EXPECT_EQ(kb::cameraShake(world).length(), 0) << "the shake is short";
  frames(60);
  EXPECT_EQ(kb::wobbleDegrees(world, cone), 0) << "and dies away";
  kb::Vec3 after = obj("Cone")->transform().position();
  EXPECT_TRUE(before == after) << "the cone itself never moves";
  EXPECT_EQ(kb::wobbleDegrees(world, obj("Bus")->id()), 0) << "only what was struck";
}

TEST_F(FeedbackTest, AWallBumpsAsLoudAsTheImpact) {
  struct Case {
    float speed;  // m/s the bus rolls into the wall at
    bool heard;   // a bump at all
  };
  const Case cases[] = {{1, false}, {4, true}, {9, true}};
  // Carried from case to case, so the heard speeds must be listed in rising order: 4 m/s is
  // compared with 0, then 9 m/s with the volume reached at 4.
  float lastVolume = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " m/s");
    loadWith(R"({"name": "Wall", "position": [0, 0, 30],
                 "components": [{"type": "BoxCollider", "size": [10, 3, 1],
                                 "center": [0, 1.5, 0]}]})");
    world.played().clear();
    float at = driveUntilHeard(c.speed, 20);
    ASSERT_EQ(played().empty(), !c.heard) << "speed at the end " << at;
    if (!c.heard) continue;
    EXPECT_EQ(played(), std::vector<std::string>{"Bump#SoundSource"});
    float volume = obj("Bump")->get<kb::SoundSource>()->volume;
    EXPECT_GT(volume, lastVolume) << "harder is louder";
    lastVolume = volume;
    frames(60);
    // The list was not cleared after the impact, so a single entry means 60 more frames against
    // the wall added nothing.
    EXPECT_EQ(played().size(), 1u) << "resting against it: no more bumps";
  }
}

// One level-failed panel for every way of failing: its title says which came first.
using FailTitleTest = WorldTest;

TEST_F(FailTitleTest, TheTitleSaysWhyTheLevelFailed) {
  const char* scene = R"({"objects": [
    {"name": "Bus", "tag": "bus"},
    {"name": "Car", "tag": "car"},
    {"name": "Tree", "tag": "tree"},
    {"name": "Canvas", "components": [{"type": "FailTitle", "title": "Canvas/Fail/Title",
                                       "crash": "Canvas/Crash"}],
     "children": [{"name": "Crash", "active": false},
                  {"name": "Fail", "active": false, "children": [
                    {"name": "Title", "components": [{"type": "Text", "text": "Level failed"}]}]}]}
  ]})";
  struct Case {
    const char* what;
    bool crash;        // the crash indicator shows
    const char* with;  // the bus touches this, after the crash if any
    const char* want;
  };
  const Case cases[] = {
      {"the countdown ran out", false, nullptr, "Time's up"},
      {"a tree is no reason", false, "Tree", "Time's up"},
      {"a crash", true, nullptr, "Crashed"},
      {"traffic", false, "Car", "Caught by traffic"},
      {"the crash came first", true, "Car", "Crashed"},
  };
  for (const Case& c : cases) {
    load(scene);
    frames(1);
    if (c.crash) {
      // The crash mark is up for two frames and hidden again before the panel opens, so the title
      // depends on the crash having been remembered.
      obj("Canvas/Crash")->SetActive(true);
      frames(2);
      obj("Canvas/Crash")->SetActive(false);  // hidden as the panel shows
    }
    // A null name means no contact. In the last case the car is touched after the crash, and the
    // earlier reason must win.
    if (c.with) world.deliver({kb::ContactKind::Enter, obj("Bus")->id(), obj(c.with)->id()});
    obj("Canvas/Fail")->SetActive(true);
    frames(1);
    EXPECT_EQ(obj("Canvas/Fail/Title")->get<kb::Text>()->text, c.want) << c.what;
  }
}

}  // namespace
