#pragma once
// The driving camera: follows its target smoothly from behind and above, looking down the
// road ahead (further ahead the faster it goes, a little into bends), pulled in front of
// anything solid between it and the target; or rides in the driver's seat (the cockpit view).
// Both shake briefly after a strike (engine/feedback.h).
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
  float lookAhead = 4;            // m ahead of the target, where the camera looks, standing
  float lookAheadTime = 1.5f;     // s: the look point moves this far ahead per m/s of speed
  float lookAheadMax = 30;        // m, however fast
  float lookHeight = 1.5f;        // m above the target's origin, where the camera looks
  float follow = 3;               // 1/s: how quickly it swings round behind a turning target
  float leadTime = 0.5f;          // s of the target's turning the view leads into a bend
  float leadMax = 15;             // degrees it leads at most
  bool avoid = true;              // pulled in front of solid colliders in the way
  bool cockpit = false;           // ride at `eye` instead, looking where the target faces
  Vec3 eye{-0.6f, 2.4f, 5.0f};    // the driver's eye in the target's frame

  // Kept by the engine.
  bool placed = false;  // false until the first update after it became active
  float yaw = 0;        // degrees, the heading it looks from
  float heading = 0;    // degrees, the target's heading at the last update
  float speed = 0;      // m/s, the target's, smoothed
  float lead = 0;       // degrees, smoothed
  float reach = 1;      // 0..1 of `distance` it stands at (less when pulled in)
  Vec3 last;            // the target's position at the last update
};

// Moves the chase cameras of the loaded scene, once per frame after the path followers.
class World;
void updateChaseCameras(World& world);

}  // namespace kb
