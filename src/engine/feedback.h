#pragma once
// Short reactions the player sees and hears around the rules of play, made by the engine from
// the contacts it reports: a struck hazard knocks and wobbles where it stands and shakes the
// camera; a solid object hit plays a bump as loud as the impact. Read by the renderer and the
// chase camera; the objects themselves never move for it and the game's rules never see it.
#include <string>
#include <vector>

#include "platform/object.h"

namespace kb {

class World;
struct Contact;
class VehicleController;

// On the player's vehicle (scene data).
class Feedback : public Toggle {
 public:
  Feedback();
  ~Feedback() override;
  const char* kind() const override { return "Feedback"; }
  void reflect(Reflect& r) override;

  std::vector<std::string> strikeTags{"hit"};  // solid hazards that knock and wobble
  Ref<SoundSource> knock;                      // played on a strike
  Ref<SoundSource> bump;                       // played on any other solid hit
  float wobble = 14;                           // degrees of the first swing of a struck object
  float shake = 0.35f;                         // seconds the camera shakes after a strike
  float shakeSize = 0.25f;                     // m of the camera's first jolt

  // Engine side.
  struct Strike {
    ObjectId object;
    double at;       // game clock
    float strength;  // 0..1
  };
  std::vector<Strike> strikes;  // the last few seconds'
  double shakeAt = -1e9;        // game clock of the last jolt
  float shakeStrength = 0;
  double bumpAt = -1e9;
  float speed = 0;  // m/s of the vehicle at the end of the last frame
};

// The title of a level-failed panel shared by several ways of failing: set from what the
// engine saw first this scene, a crash indicator shown ("Crashed"), the bus touching traffic
// ("Caught by traffic"), else the countdown ("Time's up"). On an object that stays active.
class FailTitle : public Toggle {
 public:
  FailTitle();
  ~FailTitle() override;
  const char* kind() const override { return "FailTitle"; }
  void reflect(Reflect& r) override;

  Ref<Text> title;
  Ref<GameObject> crash;  // shown while a crash runs its course
  std::vector<std::string> trafficTags{"car"};
  std::string busTag = "bus";
  std::string timeText = "Time's up", crashText = "Crashed", trafficText = "Caught by traffic";

  // Engine side: the first cause seen, 0 none, 1 crash, 2 traffic.
  int cause = 0;
};

// Degrees the object's meshes lean about its base now; 0 when nothing struck it lately.
float wobbleDegrees(const World& world, ObjectId id);

// Metres to add to the camera's position now for a shake; zero when nothing shakes.
Vec3 cameraShake(const World& world);

// The engine's hooks: contacts as they are delivered, and once a frame.
void noteContacts(World& world, const std::vector<Contact>& batch);
void updateFeedback(World& world);

}  // namespace kb
