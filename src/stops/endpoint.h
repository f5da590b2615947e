#pragma once
#include <initializer_list>

#include "platform/behaviour.h"
#include "platform/pathfollower.h"

// On the bus: the stops of a level's route, the end station and traffic cars. A stop holds
// the bus, runs its cut-scene, walks the passengers on or off, then releases the bus or
// completes the level, as the current level number decides.
class Endpoint : public kb::Behaviour {
 public:
  KB_KIND(Endpoint)

  kb::Ref<kb::GameObject> levelcomplete;
  kb::Ref<kb::GameObject> ratepanel;  // with the complete panel on levels 4, 8, 14, 18
  kb::Ref<kb::GameObject> levelfail;
  kb::Ref<kb::RigidBody> rb;                             // kinematic: held at a stop
  kb::Ref<kb::GameObject> Anim1, Anim2, Anim3, Anim4;    // the passenger walkers
  kb::Ref<kb::Animator> anim1, anim2, anim3, anim4;      // theirs; the followers sit beside them
  kb::Ref<kb::GameObject> busanim1, busanim2, busanim3;  // animated parts, flag "Buss"
  kb::Ref<kb::GameObject> animenable1, animenable2, animenable3, animenable4;
  kb::Ref<kb::GameObject> sitp1, sitp2, sitp3, sitp4;  // seated passengers
  kb::Ref<kb::GameObject> camrotation1, camrotation2, camrotation3;
  kb::Ref<kb::GameObject> backcam, endcam, frontcam;
  kb::Ref<kb::GameObject> loading;
  kb::Ref<kb::SoundSource> drop, pick, metrostation, fail, dropp, parkmetro, complete, picklittle;

  void reflect(kb::Reflect& r) override;
  void Start() override;
  void OnTriggerEnter(kb::GameObject& other) override;

 private:
  using Walkers = std::initializer_list<int>;  // walker numbers 1 to 4

  // Stop sequences, by the contact that starts them.
  kb::Sequence animstop();      // "pick"
  kb::Sequence animstop2();     // "drop"
  kb::Sequence animstop3();     // "pickp"
  kb::Sequence animstop4();     // "dropp"
  kb::Sequence animstopall();   // "dropall"
  kb::Sequence animstopall2();  // "pickall"
  kb::Sequence waitsound();     // "park"
  kb::Sequence wait1();         // level complete
  kb::Sequence waitfail();      // "car"

  // The bus.
  void holdBus();
  void releaseBus();
  void busAnimationOn();
  void busAnimationOff();
  void freezeBus();
  void unfreezeBus();

  // Cut-scene objects.
  void cutCameras(bool on);       // camrotation1 to camrotation3
  void cutSceneVolumes(bool on);  // animenable1 to animenable4
  void showWalkers(Walkers ks);
  void seated(Walkers ks, bool on);  // sitp of each walker

  // Walkers.
  void setWalk(Walkers ks, bool walking);
  void boardWalker(int k, int point);
  void clearBoarding(int k);
  void alightWalkers(Walkers ks);
  void stopAlighting(Walkers ks);
  void allWalkersStand();

  kb::Ref<kb::GameObject>& walker(int k);
  kb::Ref<kb::Animator>& anim(int k);
  kb::Ref<kb::GameObject>& sitp(int k);
  kb::PathFollower& follower(int k, kb::PathFollower::Role role);

  static bool levelIs(std::initializer_list<int> levels);  // read when the step runs
};
