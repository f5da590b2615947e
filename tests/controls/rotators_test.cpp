// Rotators turn their object about its own axes, z then x then y, onto the local rotation:
// the x and y parts by a fixed amount every frame, the z part (where there is one) by frame
// time, so paused games keep turning and the speed follows the frame rate.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine_access.h"
#include "engine/world_fixture.h"
#include "platform/math.h"

namespace {

using RotatorsTest = WorldTest;

// Own axes: one frame's turn composed onto the right of the current rotation.
kb::Quat step(const kb::Vec3& d) {
  return kb::Quat::axisAngle({0, 1, 0}, d.y) * kb::Quat::axisAngle({1, 0, 0}, d.x) *
         kb::Quat::axisAngle({0, 0, 1}, d.z);
}

void expectSame(const kb::Quat& got, const kb::Quat& want) {
  for (kb::Vec3 v : {kb::Vec3{1, 0, 0}, kb::Vec3{0, 1, 0}, kb::Vec3{0, 0, 1}}) {
    kb::Vec3 a = got.rotate(v), b = want.rotate(v);
    EXPECT_NEAR(a.x, b.x, 2e-3);
    EXPECT_NEAR(a.y, b.y, 2e-3);
    EXPECT_NEAR(a.z, b.z, 2e-3);
  }
}

TEST_F(RotatorsTest, TurnsPerFrameAndPerSecond) {
  const struct {
    const char* name;
    kb::Vec3 perFrame;  // x and y
    float zPerSecond;
  } rotators[] = {
      {"Wheel", {30, 0, 0}, 0},
      {"Cam2", {1, 1, 0}, 1},
      {"Cam", {-0.7f, -0.7f, 0}, -0.7f},
  };
  const struct {
    double dt;
    float scale;
    int frames;
  } runs[] = {{1.0 / 30, 1, 30}, {1.0 / 60, 1, 60}, {1.0 / 60, 0, 45}, {1.0 / 60, 0.5f, 20}};
  for (const auto& run : runs) {
    SCOPED_TRACE(testing::Message() << "dt " << run.dt << " scale " << run.scale);
    load(R"({"objects": [
      {"name": "Wheel", "rotation": [10, 20, 30], "components": [{"type": "wheelrotation"}]},
      {"name": "Cam2", "rotation": [10, 20, 30], "components": [{"type": "camrotate2"}]},
      {"name": "Cam", "rotation": [10, 20, 30], "components": [{"type": "cemerarotation"}]}]})");
    world.setTimeScale(run.scale);
    frames(run.frames, run.dt);
    for (const auto& r : rotators) {
      SCOPED_TRACE(r.name);
      kb::Quat want = kb::Quat::fromEuler({10, 20, 30});
      float z = r.zPerSecond * static_cast<float>(run.dt) * run.scale;
      for (int i = 0; i < run.frames; ++i) want = want * step({r.perFrame.x, r.perFrame.y, z});
      expectSame(kb::EngineAccess::localRotation(obj(r.name)->transform()), want);
    }
  }
}

// The figures players see: 900 degrees a second at 30 frames, 1800 at 60.
TEST_F(RotatorsTest, WheelSpeedFollowsTheFrameRate) {
  for (int fps : {30, 60}) {
    SCOPED_TRACE(fps);
    load(R"({"objects": [{"name": "Wheel", "components": [{"type": "wheelrotation"}]}]})");
    int turned = 0;
    kb::Vec3 up{0, 1, 0};
    for (int i = 0; i < fps; ++i) {
      kb::Vec3 before = kb::EngineAccess::localRotation(obj("Wheel")->transform()).rotate(up);
      frames(1, 1.0 / fps);
      kb::Vec3 after = kb::EngineAccess::localRotation(obj("Wheel")->transform()).rotate(up);
      turned += static_cast<int>(
          std::lround(std::acos(std::fmin(1.0f, before.dot(after))) * 180 / 3.14159265));
    }
    EXPECT_EQ(turned, fps * 30);
  }
}

TEST_F(RotatorsTest, DisabledOrHiddenRotatorsStandStill) {
  load(R"({"objects": [
    {"name": "Off", "components": [{"type": "wheelrotation", "enabled": false}]},
    {"name": "Hidden", "active": false, "components": [{"type": "camrotate2"}]}]})");
  frames(10);
  EXPECT_EQ(obj("Off")->transform().localEulerAngles(), kb::Vec3(0, 0, 0));
  EXPECT_EQ(obj("Hidden")->transform().localEulerAngles(), kb::Vec3(0, 0, 0));
}

}  // namespace
