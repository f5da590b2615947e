#pragma once
// Route guidance on the bus: finds the next stop the level still has (the first one ahead
// along the level's route, else the nearest), the way to it along the route and the road
// ahead; turns an optional arrow towards it and shows the distance. An engine component; the
// game's classes never touch it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/object.h"

namespace kb {

inline constexpr size_t kGuideBlock = 8;

class Guide : public Toggle {
 public:
  const char* kind() const override { return "Guide"; }
  void reflect(Reflect& r) override;
  // Tags of the volumes that count as stops still to serve.
  std::vector<std::string> tags{"pick", "drop", "park", "pickp", "dropp", "dropall", "pickall"};
  Ref<GameObject> arrow;  // turned about y to face the stop
  Ref<Text> label;        // "120 m"
  // Read back: the stop pointed at, and how far it is (m); -1 when none is left.
  ObjectId next;
  float distance = -1;
  // Read back, for the HUD and the renderer: the way to the stop along the level's route.
  float routeDistance = -1;  // m along the route to the stop; -1 without a route or stop
  float bearing = 0;         // degrees, heading of the way ahead relative to the bus (+ right)
  bool offRoute = false;     // the bus is more than 25 m from the route
  std::vector<Vec3> ahead;   // world points of the route for the next 150 m from the bus
  Vec3 stopPosition;         // world position of the stop pointed at
  // Engine side: the tagged objects of the active tree in search order, as of that epoch.
  std::vector<ObjectId> candidates;
  uint64_t candidatesAt = 0;
  ObjectId routeObject;           // the active Route found with the candidates
  std::vector<Vec3> routePoints;  // its points in world space
  std::vector<float> routeAlong;  // m along the route at each point
  size_t routeSegment = 0;        // where the bus was last found on it
  bool routePlaced = false;       // routeSegment is worth searching near
  // Where each candidate last stood and where that put it on the route: stops rarely move,
  // and a search of the whole route for each of them every frame is most of the guide's cost.
  struct Placed {
    bool known = false;
    Vec3 at;
    float along = 0, off = 0;
  };
  std::vector<Placed> placed;  // parallel to `candidates`
  // Each segment's middle (flat) and half its length, padded; the farthest a point lies out.
  std::vector<std::pair<double, double>> segmentMiddle;
  std::vector<double> segmentHalf;
  // Each run of kGuideBlock segments from a multiple of it: a middle and a reach that holds
  // every circle of the run with room to spare, so that a far run is passed over at once.
  std::vector<std::pair<double, double>> blockMiddle;
  std::vector<double> blockReach;
  double routeReach = 0;
  // The label's text as last written, and the whole metres it shows, or none.
  std::string labelText;
  double labelFor = 0;
  bool labelShown = false;
};

class World;
// Once a frame, after the chase cameras.
void updateGuides(World& world);

}  // namespace kb
