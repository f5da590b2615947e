#pragma once
// The driving camera: follows its target smoothly from behind and above, or rides in the
// driver's seat (the cockpit view of the camera button's second camera).
#include <string>

#include "platform/object.h"

namespace kb {

class ChaseCamera : public Toggle {
 public:
  ChaseCamera();
  ~ChaseCamera() override;
  const char* kind() const override { return "ChaseCamera"; }
  void reflect(Reflect& r) override;

  // Settings (scene data).
  Ref<GameObject> target;         // what it follows; empty or inactive: the object tagged below
  std::string targetTag = "bus";  // so that the camera follows whichever bus is in play
  float distance = 13;            // m behind the target
  float height = 5;               // m above the target's origin
  float lookAhead = 4;            // m ahead of the target, where the camera looks
  float lookHeight = 1.5f;        // m above the target's origin, where the camera looks
  float follow = 3;               // 1/s: how quickly it swings round behind a turning target
  bool cockpit = false;           // ride at `eye` instead, looking where the target faces
  Vec3 eye{-0.6f, 2.4f, 5.0f};    // the driver's eye in the target's frame

  // Kept by the engine.
  bool placed = false;  // false until the first update after it became active
  float yaw = 0;        // degrees, the heading it looks from
};

// Moves the chase cameras of the loaded scene, once per frame after the path followers.
class World;
void updateChaseCameras(World& world);

}  // namespace kb
