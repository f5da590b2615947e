#pragma once
// Spline path follower: moves its object along the active path of its list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/reflect.h"

namespace kb {

// A path event: reaching a point of the path (or its end, point -1) fires the bindings.
struct PathEvent : Record {
  int32_t point = -1;
  std::vector<Binding> bindings;
  void reflect(Reflect& r) override {
    r.field("point", point);
    r.field("call", bindings);
  }
};

struct PathFollowerKeep;  // the engine's own keepings for a follower

class PathFollower : public Toggle {
 public:
  enum class Role { Traffic, Boarding, Alighting };
  PathFollower();
  ~PathFollower() override;
  const char* kind() const override { return "PathFollower"; }
  void reflect(Reflect& r) override;

  // The follower of that role on the object, or nullptr.
  static PathFollower* find(GameObject& object, Role role);

  void setBackwards(bool on) { backwards = on; }
  void setMoveToPath(bool on) { moveToPath = on; }
  void setStartOnEnable(bool on) { startOnEnable = on; }
  void setStartPoint(int point) { startPoint = point; }
  void Enable();
  void Disable();
  void Pause(float seconds);  // 0: until Resume
  void Resume();

  // Settings (scene data and the calls above).
  std::string role = "traffic";  // "traffic", "boarding", "alighting"
  RefList<GameObject> paths;     // the first one active in the scene is followed
  float speed = 2;               // m/s
  bool loop = false;
  bool backwards = false;
  bool moveToPath = false;
  bool startOnEnable = false;
  bool faceDirection = true;
  int32_t startPoint = 0;
  Ref<GameObject> startAt;  // optional moving start or end point (a bus door)
  Ref<GameObject> endAt;
  std::vector<PathEvent> events;

  // Run state, kept by the engine.
  bool running = false;
  bool paused = false;
  double pauseLeft = 0;      // seconds of game time, 0 = until resumed
  bool approaching = false;  // moving onto the start point first
  int32_t target = 0;        // point being approached
  int32_t direction = 1;     // +1 towards the last point, -1 towards point 0
  float along = 0;           // spline parameter 0..1 from the previous point towards target
  GameObject* activePath = nullptr;
  bool startedSinceEnable = false;  // a run began since the follower was last enabled

 private:
  friend struct EngineAccess;
  // The metres it may move this frame before closing up on the car ahead, good while
  // roomPass_ reads the engine's pass over the followers that worked it out.
  float room_ = 0;
  uint64_t roomPass_ = 0;
  friend struct PathFollowerKeep;
  std::unique_ptr<PathFollowerKeep> keep_;  // made on its first move
};

}  // namespace kb
