#pragma once
// The level report for level authors: for every level of the play scenes, the route, the
// autopilot's time against the level's countdown, the traffic that shares the route and how
// often a car had to stop behind the bus.
#include <iosfwd>
#include <string>
#include <vector>

namespace kb {

class World;

// Traffic whose path runs this close to the route, for this long without a break, shares it.
constexpr float kSharingDistance = 10;  // m
constexpr float kSharingLength = 100;   // m

struct SharingCar {
  std::string path;  // the car's object path
  float alongside;   // m of its path within kSharingDistance of the route, the longest stretch
  bool sameWay;      // where it is now, it drives the way the route goes
};

// The traffic cars of the loaded scene's active level that share the level's route; empty
// when the level has no route.
std::vector<SharingCar> sharingTraffic(World& world);

// Counts the times a traffic car stops behind the bus: its path follower pauses while the bus
// is ahead of it and heads its way. Call once per frame.
class StopAndGoCounter {
 public:
  explicit StopAndGoCounter(World& world) : world_(world) {}
  void update();
  int count() const { return count_; }

 private:
  World& world_;
  std::vector<std::pair<const void*, bool>> paused_;  // follower, paused at the last look
  int count_ = 0;
};

struct LevelRow {
  std::string scene;
  int level = 0;
  double routeLength = 0;  // m
  double driveTime = -1;   // s of game time to the level-complete panel, -1 if not reached
  double timeLimit = 0;    // s the countdown gives
  int sharing = 0;         // traffic cars sharing the route
  int stopAndGo = 0;       // times a car stopped behind the bus
};

// Loads each level of the scenes (both play scenes when `scenes` is empty), drives it with the
// autopilot and prints the table; 0 when every level was completed, 1 otherwise, 2 when a
// scene does not load.
int levelReport(World& world, std::vector<std::string> scenes, std::ostream& out);

}  // namespace kb
