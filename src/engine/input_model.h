#pragma once
// Pointers and the on-screen buttons they hold, and the bindings a button runs.
//
// Several pointers may be down at once: the mouse is pointer 0, and each finger on a touch
// screen is its own pointer, so one finger can hold the pedal while another steers. Each
// pointer holds the button it went down on until it is lifted: its onDown runs at the press,
// its onClick (when the pointer is lifted over the same button) and onUp at the release.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/drive_input.h"
#include "platform/math.h"
#include "platform/object.h"

namespace kb {

class World;

using PointerId = int;  // 0 is the primary pointer: the mouse, or a lone finger

// The device's accelerometer as the platform last read it (engine/drive_input.h, TiltSteer,
// says how the axes and the screen angle are meant).
struct Accelerometer {
  Vec3 gravity;         // m/s^2, gravity included: about (0, 9.8, 0) held upright
  int screenAngle = 0;  // 0, 90, 180 or 270
};

struct Pointer {
  PointerId id = 0;
  float x = 0, y = 0;  // pixels of the screen, origin top left; the last known position
  bool held = false;
  bool wentDown = false;  // went down before this frame's input step; true for that frame
  ObjectId button;        // the on-screen button it went down on, while held
};

class InputModel {
 public:
  explicit InputModel(World& world) : world_(world) {}

  // A down on a pointer that is already held first releases it, so no button stays held.
  void pointerDown(PointerId id, float x, float y);
  void pointerUp(PointerId id);
  void pointerMove(PointerId id, float x, float y);

  // Touches by the platform's own finger id (any 64-bit number): a finger takes the lowest
  // pointer id no pointer holds now, so a lone finger is pointer 0, as the mouse is.
  // Returns the pointer id it took or has.
  PointerId fingerDown(int64_t finger, float x, float y);
  void fingerMove(int64_t finger, float x, float y);
  void fingerUp(int64_t finger);

  // Every pointer seen so far, held or not (a lifted one keeps its last position).
  const std::vector<Pointer>& pointers() const { return pointers_; }
  const Pointer* pointer(PointerId id) const;
  bool pointerHeld(PointerId id) const;
  bool pointerWentDown(PointerId id) const;
  float pointerX(PointerId id) const;
  float pointerY(PointerId id) const;
  // The held pointer that went down on this button, or nullptr.
  const Pointer* holderOf(const Button& b) const;

  // The frame's input step: downs that came in since the last one are this frame's, and
  // the tilt steers the vehicle controllers that take it.
  void beginFrame();

  // A reading of the accelerometer: from the first one on, the device has one (the settings
  // screen then offers tilt steering) until the platform says it is gone. Readings that are
  // not numbers, and a first reading of exactly (0, 0, 0), are no readings.
  void setAccelerometer(const Vec3& gravity, int screenAngle);
  void clearAccelerometer();
  const std::optional<Accelerometer>& accelerometer() const { return accelerometer_; }
  float tiltSteer() const { return tilt_.steer(); }

  void setScreenSize(float w, float h) { screenW_ = w, screenH_ = h; }
  float screenWidth() const { return screenW_; }
  float screenHeight() const { return screenH_; }

  // Buttons pressed without a pointer (scenario steps, keys): down, click, up.
  void press(Button& b);
  void pressDown(Button& b);
  void pressUp(Button& b);
  // The release of a held button: onClick when still over it, then onUp.
  void release(Button& b, bool over);
  void runBindings(const std::vector<Binding>& bindings);
  // Calls "Class.method" on a behaviour of the object (the first in the scene without one);
  // false when there is no such behaviour or method.
  bool callOperation(const std::string& op, GameObject* object, bool hasArg, int arg);

 private:
  Pointer& slot(PointerId id);
  World& world_;
  std::vector<Pointer> pointers_;
  std::vector<PointerId> queuedDown_;  // went down since the last input step
  struct Finger {
    int64_t finger;
    PointerId id;
  };
  std::vector<Finger> fingers_;  // fingers on the screen now
  std::optional<Accelerometer> accelerometer_;
  TiltSteering tilt_;
  float screenW_ = 1280, screenH_ = 720;
  friend class World;  // its screenWidth and screenHeight fields name these
};

}  // namespace kb
