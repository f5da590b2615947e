#pragma once
// Frame pacing for the window: the display's vsync when it holds frames back, else a sleep to
// a frame-rate cap, so that a menu does not spin a core. The timing logic is pure: the window
// calls it once a frame with the time and sleeps what it says.
#include <cstdint>

namespace kb {
class World;
}

namespace kb::desk {

class FramePacer {
 public:
  static constexpr int kDefaultFps = 60;
  // fps: the cap (0: no cap, and the window asks for no vsync). asked: the cap came from the
  // command line, so it holds even where vsync paces the frames (a 30 fps cap on a 60 Hz
  // display). displayHz: the display's refresh rate (0 when unknown: 60).
  FramePacer(int fps, bool asked, int displayHz);
  // Whether the window should ask for vsync.
  bool wantsVsync() const { return fps_ > 0; }
  // What the driver said to the request for vsync.
  void setVsync(bool granted) { vsync_ = granted; }
  // A scene of UI alone (menus: no 3D meshes, nothing faster than a spinner) is paced at half
  // the default cap, unless a cap was asked for.
  void setUiOnly(bool ui) { uiOnly_ = ui; }
  // Once a frame, after it went to the screen: seconds to sleep before the next one.
  double sleepAfterFrame(double now);
  // Whether frames are held to the cap by sleeping (vsync missing or not holding frames back,
  // a cap asked for, or a UI-only scene).
  bool sleeping() const { return fps_ > 0 && (asked_ || !vsync_ || uiOnly_); }
  int capNow() const { return uiOnly_ && !asked_ ? fps_ / 2 : fps_; }

 private:
  int fps_;
  bool asked_;
  int displayHz_;
  bool vsync_ = false;
  bool uiOnly_ = false;
  double next_ = -1;         // when the next frame is due while sleeping
  double windowStart_ = -1;  // the last second's frames, to see whether vsync holds them back
  int windowFrames_ = 0;
};

// Whether the loaded scene has no meshes at all (active or not): looked for again only when
// the scene's tree changed.
class MeshlessScene {
 public:
  bool now(const World& world);

 private:
  uint64_t at_ = 0;
  bool meshless_ = false;
};

}  // namespace kb::desk
