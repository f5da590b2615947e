#pragma once
// Driving from keys and gamepads into the scene's vehicle controllers. The on-screen controls
// (game code) write the same inputs, so the front end writes only while its own input is
// in use and once more when it is let go; a player on the touch pedals is never overridden.
#include "platform/vehicle.h"

namespace kb {

class World;

// What the keyboard and a gamepad hold now.
struct DriveControls {
  bool up = false, down = false, left = false, right = false;  // arrows or WASD
  bool brake = false;                                          // space, gamepad A
  float stickX = 0;                                            // -1..1, gamepad left stick
  float forwardTrigger = 0;                                    // 0..1, gamepad right trigger
  float reverseTrigger = 0;                                    // 0..1, gamepad left trigger
};

struct DriveInput {
  float throttle = 0, steer = 0, brake = 0;
  bool idle() const { return throttle == 0 && steer == 0 && brake == 0; }
  bool operator==(const DriveInput&) const = default;
};

// Keys and pad combined: each axis clamped to its range, the stick with a dead zone.
DriveInput combine(const DriveControls& c);

class DriveMapper {
 public:
  static constexpr float kStickDeadZone = 0.15f;
  // Writes the input into every active, enabled vehicle controller of the scene: throttle,
  // brake and steer, and also wheelSteer while the steering-wheel mode is on, so that keys
  // steer in either mode.
  void apply(World& world, const DriveInput& input);

 private:
  bool wasIdle_ = true;
};

}  // namespace kb
