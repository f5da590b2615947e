#pragma once
// Guidance by ear on the bus: spoken cues for the next stop ("Next stop in 300 metres", "Turn
// left ahead", "Turn right ahead", "Stop here", "You missed the stop"), a soft tick that comes
// faster as the stop bay nears and pans towards the way to it, and a gamepad pulse while a stop
// holds the bus. Follows the level's route; the setting under `setting` (default on) turns it
// on and off. An engine component; the game's classes never touch it.
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/settings.h"
#include "platform/object.h"

namespace kb {

class World;
class VehicleController;

class VoiceGuide : public Toggle {
 public:
  const char* kind() const override { return "VoiceGuide"; }
  void reflect(Reflect& r) override;
  Ref<SoundSource> nextStop;  // "Next stop in 300 metres"
  Ref<SoundSource> turnLeft;  // "Turn left ahead"
  Ref<SoundSource> turnRight;
  Ref<SoundSource> stopHere;  // "Stop here"
  Ref<SoundSource> missed;    // "You missed the stop"
  Ref<SoundSource> tick;
  std::string setting = "settings.voice";  // 0 or "off" silences the guidance
  // Tags of the volumes that count as stops still to serve.
  std::vector<std::string> tags{"pick", "drop", "park", "pickp", "dropp", "dropall", "pickall"};
  float announceAt = 300;   // m along the route: "Next stop in 300 metres"
  float stopHereAt = 14;    // m from the bus's front to the bay
  float missedAfter = 15;   // m past the bay
  float turnWarn = 70;      // m: a bend this close ahead is said
  float turnAngle = 30;     // degrees the way turns within 25 m to count as a bend
  float tickFrom = 200;     // m: nearer than this the tick speeds up
  float lead = 25;          // m: the tick points along the way this far ahead, then at the bay
  float pulseEvery = 1.5f;  // s between pulses while a stop holds the bus

  // Read back: what the guidance is doing now.
  bool on = true;
  ObjectId next;             // the stop guided to
  float routeDistance = -1;  // m along the route from the bus's front to the bay
  float pan = 0;             // the tick's, -1 left .. 1 right
  float tickInterval = 0;    // s between ticks
  bool held = false;         // a stop holds the bus
  std::string said;          // the last cue spoken: "next", "left", "right", "here", "missed"

  // Engine side.
  struct Stop {
    ObjectId object;
    double at;    // m along the route of the bay's near side
    double past;  // and of its far side
    Vec3 centre;
  };
  std::vector<Vec3> points;
  std::vector<double> along;
  // Per route segment (from point i - 1 to i, at i): its heading on the ground, and whether
  // that heading bounds the way's within a small error (long enough, near flat, not far out).
  std::vector<float> segmentHeading;
  enum class Segment : uint8_t { Empty, Sound, Doubtful };
  std::vector<Segment> segment;
  // Per segment (at i, as above): its middle on the ground and half its length, padded, and
  // the farthest any point lies out: a segment whose circle lies well beyond one near the bus
  // cannot be the nearest.
  std::vector<std::pair<double, double>> segmentMiddle;
  std::vector<double> segmentHalf;
  double routeReach = 0;
  ObjectId routeObject;
  std::vector<Stop> stops;
  uint64_t scannedAt = 0;
  double busAt = -1;  // m along the route of the bus's front
  double lastTick = -1e9, lastPulse = -1e9, settingReadAt = -1e9;
  // The setting as last read, from which store and under which name.
  settings::Seen settingSeen;
  std::string settingName;
  bool settingValue = true;
  double lastDistance = -1;
  ObjectId lastNext;
  double turnSaidFor = -1e9;  // route position of the last bend spoken
  std::set<uint64_t> announced, toldHere, toldMissed;
  std::deque<int> queue;  // cues waiting for the one speaking (Cue values of voice_guide.cpp)
  int speaking = -1;
};

void updateVoiceGuides(World& world);

}  // namespace kb
