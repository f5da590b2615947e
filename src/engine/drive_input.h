#pragma once
// Driving from keys and gamepads into the scene's vehicle controllers. The on-screen controls
// (game code) write the same inputs, so the front end writes only while its own input is
// in use and once more when it is let go; a player on the touch pedals is never overridden.
#include <vector>

#include "engine/settings.h"
#include "platform/math.h"
#include "platform/object.h"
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
  // The player's settings: the stick's dead zone (0..1 of its travel) and how strongly the
  // keys and pad steer (1: full lock at full deflection).
  float stickDeadZone = 0.15f;
  float sensitivity = 1;
};

struct DriveInput {
  float throttle = 0, steer = 0, brake = 0;
  bool idle() const { return throttle == 0 && steer == 0 && brake == 0; }
  bool operator==(const DriveInput&) const = default;
};

// Keys and pad combined: each axis clamped to its range, the stick with a dead zone.
DriveInput combine(const DriveControls& c);

// Steering from keys and a pad does not jump: it turns in towards what is held at a steady
// rate (full lock in about 0.6 s standing still, more slowly at speed, so a tap corrects and
// a hold takes a bend) and comes back to the centre about three times as fast.
struct SteerRamp {
  static constexpr float kFullLockSeconds = 0.6f;  // 0 to full lock, standing still
  static constexpr float kCentreSeconds = 0.2f;    // full lock back to the centre
  static constexpr float kEaseSpeed = 12;          // m/s at which turning in takes twice as long
  float steer = 0;
  // One frame towards the held target (-1..1) at the bus's speed (m/s); returns the steer.
  float step(float target, float dt, float speed);
};

class DriveMapper {
 public:
  static constexpr float kStickDeadZone = 0.15f;
  // Writes the input into every active, enabled vehicle controller of the scene: throttle,
  // brake and steer, and also wheelSteer while the steering-wheel mode is on, so that keys
  // steer in either mode.
  void apply(World& world, const DriveInput& input);
  // What the front end calls once a frame: the keys' and pad's input with its steering
  // ramped (SteerRamp) at the speed of the bus driven, and the on-screen pedals held
  // (engine/pedal.h), then applied.
  void drive(World& world, const DriveInput& held, float dt);
  float steer() const { return ramp_.steer; }

 private:
  bool wasIdle_ = true;
  SteerRamp ramp_;
  float speed_ = 0;  // of the first controller written, as of the last write
};

// Steering by tilting the device held like a wheel: the roll of the screen about its own
// axis, read from the accelerometer's gravity (m/s^2 in the device's axes: x to its right,
// y to its top, z out of the screen, as in portrait). `screenAngle` is how far the picture
// is turned on the device, counter-clockwise (90: landscape with the device's top to the
// left), so the roll is the one the player sees.
struct TiltSteer {
  static constexpr float kFullLockDegrees = 35;   // roll for full lock at 100 % sensitivity
  static constexpr float kSmoothSeconds = 0.08f;  // time constant: bumps and hand shake settle
  // Gravity in the screen's plane below this (the device within about 12 degrees of lying
  // flat) gives no direction to roll from: it reads as level.
  static constexpr float kFlat = 2;

  // Degrees, positive when the top of the picture leans right (a turn to the right).
  static float roll(const Vec3& gravity, int screenAngle);
  // -1..1 from a roll, with the dead zone (0..1 of full lock) and sensitivity as for a stick.
  static float target(float rollDegrees, float deadZone, float sensitivity);
  float steer = 0;
  float step(float target, float dt);  // eases towards the target, returns the steer
};

// The tilt into the vehicle controllers once a frame, in the input step before physics:
// while the device has an accelerometer and the player chose tilt ("settings.steering"),
// every active, enabled controller whose steering-wheel mode is off steers by it. A
// controller it stops steering (the mode went on, the choice changed, the sensor went) is
// centred once, so no lock is left behind.
class TiltSteering {
 public:
  void update(World& world);
  float steer() const { return ramp_.steer; }

 private:
  void release(World& world);
  TiltSteer ramp_;
  std::vector<ObjectId> steered_;
  double lastClock_ = -1;
  // The three settings it steers by, read again only when the store changed.
  settings::Seen seen_;
  bool chosen_ = false;
  float deadZone_ = 0, sensitivity_ = 0;
};

}  // namespace kb
