#pragma once
// A level's route for the autopilot: a polyline the bus drives along, in level data.
#include <string>
#include <vector>

#include "platform/object.h"

namespace kb {

class World;

class Route : public Component {
 public:
  Route();
  ~Route() override;
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;
  const char* kind() const override { return "Route"; }
  void reflect(Reflect& r) override;

  std::vector<Vec3> points;  // in the route object's frame, in driving order
  float speed = 11;          // m/s cruising speed on open road
  // Trigger volumes with these tags are stops: the bus comes in slowly and waits while held.
  // Empty: the tags of the game's stops and end station.
  std::vector<std::string> stopTags;

  // The points in world coordinates.
  std::vector<Vec3> worldPoints() const;
};

// The first route with two points or more that a search of the world's active tree meets,
// depth first from the first root and its first child on, or with `lastFirst` from the last
// root and its last child on. Found among the routes alive, without the search.
Route* firstActiveRoute(World& world, bool lastFirst);

}  // namespace kb
