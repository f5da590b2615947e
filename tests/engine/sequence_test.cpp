// Timed sequences: first step at once, wake times on the game clock, time scale, ends.
#include <gtest/gtest.h>

#include "engine/world_fixture.h"
#include "platform/behaviour.h"
#include "platform/world.h"

namespace {

// Records the game clock at each step of a three-step timetable.
struct Timetable : kb::Behaviour {
  KB_KIND(Timetable)
  float first = 1, second = 2.5f;
  kb::Ref<kb::GameObject> target;
  std::vector<double> steps;
  void reflect(kb::Reflect& r) override {
    r.field("first", first);
    r.field("second", second);
    r.field("target", target);
  }
  void Start() override { start(run()); }
  kb::Sequence run() {
    steps.push_back(kb::Time::time());
    co_await kb::wait(first);
    steps.push_back(kb::Time::time());
    target->SetActive(false);  // throws when empty: the run ends here
    co_await kb::wait(second);
    steps.push_back(kb::Time::time());
  }
};
KB_REGISTER(Timetable);

const char* kScene = R"({"objects": [
  {"name": "Clock", "components": [{"type": "Timetable", "target": "Lamp"}]},
  {"name": "Lamp"}
]})";

Timetable& timetable(WorldTest& t) {
  return *t.obj("Clock")->get<Timetable>();
}

using SequenceTest = WorldTest;

TEST_F(SequenceTest, FirstStepRunsAtSceneStartAndWaitsLandOnExactFrames) {
  load(kScene);
  auto& tt = timetable(*this);
  ASSERT_EQ(tt.steps.size(), 1u);
  double t0 = tt.steps[0];
  frames(59);
  EXPECT_EQ(tt.steps.size(), 1u);
  frames(1);  // 60 frames of 1/60 s are exactly one second
  ASSERT_EQ(tt.steps.size(), 2u);
  EXPECT_NEAR(tt.steps[1] - t0, 1.0, 1e-9);
  EXPECT_FALSE(obj("Lamp")->activeSelf());
  frames(149);
  EXPECT_EQ(tt.steps.size(), 2u);
  frames(1);
  EXPECT_EQ(tt.steps.size(), 3u);
}

TEST_F(SequenceTest, TimeScaleStretchesAndZeroHolds) {
  load(kScene);
  auto& tt = timetable(*this);
  world.setTimeScale(0);
  frames(600);
  EXPECT_EQ(tt.steps.size(), 1u);
  world.setTimeScale(0.3f);
  frames(199);
  EXPECT_EQ(tt.steps.size(), 1u);
  frames(1);  // 200 frames at 0.3 make one second of game time
  EXPECT_EQ(tt.steps.size(), 2u);
}

TEST_F(SequenceTest, DeactivatingTheOwnerEndsTheRunForGood) {
  load(kScene);
  auto& tt = timetable(*this);
  obj("Clock")->SetActive(false);
  frames(30);
  obj("Clock")->SetActive(true);
  frames(300);
  EXPECT_EQ(tt.steps.size(), 1u);
}

TEST_F(SequenceTest, EmptyReferenceEndsTheRunAtThatStep) {
  load(R"({"objects": [{"name": "Clock", "components": [{"type": "Timetable"}]}]})");
  auto& tt = timetable(*this);
  testing::internal::CaptureStderr();
  frames(400);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(tt.steps.size(), 2u);
  EXPECT_NE(err.find("Timetable on Clock"), std::string::npos) << err;
  EXPECT_NE(err.find("target"), std::string::npos) << err;
}

TEST_F(SequenceTest, DestroyEndsRunsAndEmptiesReferencesAtFrameEnd) {
  load(kScene);
  auto& tt = timetable(*this);
  kb::Ref<kb::GameObject> lamp(obj("Lamp"));
  obj("Lamp")->Destroy();
  EXPECT_TRUE(lamp);  // still there until the end of the frame
  frames(1);
  EXPECT_FALSE(lamp);
  testing::internal::CaptureStderr();
  frames(60);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(tt.steps.size(), 2u);  // the second step met the empty reference
}

}  // namespace
