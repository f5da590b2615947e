#pragma once
// The bus's on-screen steering wheel, for the steering-wheel mode of its vehicle controller:
// shown while the player drives with the mode on, turned by dragging round its centre, and
// springing back to straight ahead when let go; any pointer may take it, so one finger can
// steer while another holds a pedal. Drawn by the UI painter; the front end calls
// update() once a frame after the keys have had their say, so a drag wins over them.
#include "engine/ui.h"
#include "platform/vehicle.h"

namespace kb {
class World;
}

namespace kb::desk {

// The vehicle a camera rides with (the camera sits below it in the tree), or nullptr.
VehicleController* drivenVehicle(const Camera* camera);

class SteeringWheelControl {
 public:
  static constexpr float kTurn = 135;  // degrees of wheel for full lock
  static constexpr float kReturn = 4;  // full lock back to the centre in a quarter second
  // Where the wheel is on the screen: bottom left, beside the steering buttons.
  static ui::Box box(const World& world);
  // The controller whose wheel is shown now (the one that camera rides with), or nullptr.
  static VehicleController* shown(const World& world, Camera* camera);
  // Whether the wheel of that controller (the one the main camera rides with) shows now.
  static bool shows(const World& world, const VehicleController* vc);

  // camera: the one the picture is seen through (the main camera).
  void update(World& world, float dt, Camera* camera);
  bool dragging() const { return dragging_; }

 private:
  bool dragging_ = false;
  int pointer_ = 0;  // the pointer turning it
  bool returning_ = false;
  float lastAngle_ = 0;  // degrees of the pointer round the centre at the last frame
  float turned_ = 0;     // degrees of wheel now
};

}  // namespace kb::desk
