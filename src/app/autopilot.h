#pragma once
// Drives the bus along the level's Route with the vehicle controller's ordinary inputs, as a
// player would: pure-pursuit steering, speed for the curves ahead, slowing into stops,
// waiting while a stop holds the bus and driving on when it lets go.
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"

namespace kb {

class World;
class GameObject;
class Route;
class VehicleController;

class Autopilot {
 public:
  explicit Autopilot(World& world);

  // Sets the bus's inputs for the coming frame. Call once before each World::frame.
  void update();

  // How the level stands, as the engine sees it: completed (game time stopped and sound off),
  // failed (game time all but stopped and sound off), or still going.
  enum class Outcome { Running, Completed, Failed };
  Outcome outcome() const;

  int stopsServed() const { return stops_; }
  bool held() const { return held_; }
  bool hasBus() const;
  bool hasRoute() const;
  double routeLength() const { return total_; }
  double progress() const { return s_ < 0 ? 0 : s_; }  // m along the route
  double startedAt() const { return started_; }        // game clock when it took over
  // What happened since the last call, one line each ("stop 1 held at 42.3 s").
  std::vector<std::string> takeEvents();

 private:
  struct Stop {
    ObjectId object;
    int collider;  // which BoxCollider of the object
    double at;     // m along the route
  };
  void findBus();
  void findRoute();
  void findStops();
  double project(const Vec3& p, double from, bool anywhere);
  Vec3 pointAt(double s) const;
  float targetSpeed(const VehicleController& vc, double front, float speed);
  void findCars();
  // The speed that keeps the bus behind traffic in its way: a car whose box reaches into the
  // bus's lane ahead, whichever way it goes.
  float trafficSpeed(double front, float halfWidth);

  World& world_;
  ObjectId bus_;
  ObjectId routeObject_;
  std::vector<Vec3> pts_;
  std::vector<double> along_;  // route distance at each point
  // The speed each bend of the route can be taken at (an arc between its neighbours'
  // middles), -1 where the route runs straight on: the route never changes under the bus.
  std::vector<float> bendSpeed_;
  std::vector<size_t> bends_;  // the points with a bend speed, in order
  // Per segment (point i to i + 1): its middle on the ground and half its length, padded;
  // and the farthest any point lies out.
  std::vector<std::pair<double, double>> segMiddle_;
  std::vector<double> segHalf_;
  double routeReach_ = 0;
  double total_ = 0;
  double s_ = 0;  // progress of the bus's rear axle
  size_t seg_ = 0;
  float cruise_ = 11;
  std::vector<std::string> stopTags_;
  std::vector<Stop> stopList_;
  // The objects in the scene with a stop tag, in tree order: they change only with the
  // hierarchy epoch (activity, parents, tags, destruction) or the route's tags.
  std::vector<ObjectId> stopObjects_;
  uint64_t stopObjectsAt_ = 0;
  int64_t stopsScanned_ = -1000;
  std::vector<ObjectId> cars_;  // objects tagged "car" with a solid box
  // The route points ahead that trafficSpeed() looked at last, and the ground they cover.
  size_t aheadFirst_ = 0, aheadEnd_ = 0;
  float aheadMinX_ = 0, aheadMaxX_ = 0, aheadMinZ_ = 0, aheadMaxZ_ = 0;
  uint64_t carsAt_ = 0;
  bool held_ = false;
  int stops_ = 0;
  double started_ = 0;
  std::vector<std::string> events_;
};

// What the autopilot's drive comes to, said line by line: the level and scene first, then the
// autopilot's events as they happen, and the outcome once the level has ended.
class AutoplayReport {
 public:
  AutoplayReport(World& world, Autopilot& pilot, int level, std::ostream& out);
  // After each frame: says what happened; false once the level has ended (or cannot be driven).
  bool afterFrame();
  // The run had no more frames: says so unless the level had ended. The exit code.
  int outOfTime(double seconds);
  // 0 completed, 1 failed or not drivable, -1 still going.
  int code() const { return code_; }

 private:
  std::string where() const;
  std::string served() const;
  World& world_;
  Autopilot& pilot_;
  int level_;
  std::ostream& out_;
  long frames_ = 0;
  int code_ = -1;
};

// Drives the loaded scene's level to its end, printing what happens; 0 when the level was
// completed, 1 when it failed or neither happened within `seconds` of frames.
int autoplay(World& world, int level, double seconds);

}  // namespace kb
