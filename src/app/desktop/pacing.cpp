#include "app/desktop/pacing.h"

#include <algorithm>

#include "engine/world.h"
#include "platform/object.h"

namespace kb::desk {

namespace {
constexpr double kCheckSeconds = 0.5;  // how long frames are counted to judge vsync
constexpr double kVsyncSlack = 1.3;    // frames beyond the refresh rate that vsync cannot give

bool anyMesh(const GameObject& o) {
  if (o.get<Mesh>()) return true;
  for (const GameObject* c : o.children())
    if (anyMesh(*c)) return true;
  return false;
}
}  // namespace

FramePacer::FramePacer(int fps, bool asked, int displayHz)
    : fps_(std::max(0, fps)), asked_(asked), displayHz_(displayHz > 0 ? displayHz : 60) {}

double FramePacer::sleepAfterFrame(double now) {
  if (fps_ == 0) return 0;
  // A driver may grant vsync and still not wait for the display (a virtual display, a software
  // renderer): far more frames a second than the display shows means it does not.
  if (vsync_ && !asked_) {
    if (windowStart_ < 0) windowStart_ = now;
    ++windowFrames_;
    if (now - windowStart_ >= kCheckSeconds) {
      if (windowFrames_ / (now - windowStart_) > displayHz_ * kVsyncSlack) vsync_ = false;
      windowStart_ = now;
      windowFrames_ = 0;
    }
  }
  if (!sleeping()) {
    next_ = -1;
    return 0;
  }
  const double interval = 1.0 / std::max(1, capNow());
  // Due one interval after the last due time, so that sleeps do not add up to drift; a frame
  // that ran late moves the schedule rather than making later frames hurry.
  next_ = next_ < 0 ? now + interval : std::max(next_ + interval, now);
  return std::max(0.0, next_ - now);
}

bool MeshlessScene::now(const World& world) {
  if (at_ != GameObject::hierarchyEpoch()) {
    meshless_ = true;
    for (const GameObject* r : world.roots()) meshless_ = meshless_ && !anyMesh(*r);
    at_ = GameObject::hierarchyEpoch();
  }
  return meshless_;
}

}  // namespace kb::desk
