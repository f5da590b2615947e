/*
 * Turns each tagged contact of the bus into a timed cut-scene. OnTriggerEnter does the immediate
 * part, such as holding the bus and showing the walkers, and starts one sequence that does the
 * rest in steps separated by waits. The sequences share the bus body, its animators, the walkers
 * and the cameras, and many of them branch on gamestate::levelnum. A stop ends with the bus
 * released or with wait1, which shows the complete panel, unlocks the next level and stops game
 * time; a "car" contact leads to waitfail instead.
 */
#include "stops/endpoint.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/vehicle.h"
#include "platform/world.h"
#include "play/gamestate.h"
#include "play/progress.h"
#include "stops/standingpasenger.h"
#include "stops/standingpassengerall.h"

using kb::wait;
using Role = kb::PathFollower::Role;

void Endpoint::reflect(kb::Reflect& r) {
  r.field("levelcomplete", levelcomplete);
  r.field("ratepanel", ratepanel);
  r.field("levelfail", levelfail);
  r.field("rb", rb);
  r.field("Anim1", Anim1);
  r.field("Anim2", Anim2);
  r.field("Anim3", Anim3);
  r.field("Anim4", Anim4);
  // Anim1 and anim1 are separate fields told apart only by case: the walker object and its
  // animator.
  r.field("anim1", anim1);
  r.field("anim2", anim2);
  r.field("anim3", anim3);
  r.field("anim4", anim4);
  r.field("busanim1", busanim1);
  r.field("busanim2", busanim2);
  r.field("busanim3", busanim3);
  r.field("animenable1", animenable1);
  r.field("animenable2", animenable2);
  r.field("animenable3", animenable3);
  r.field("animenable4", animenable4);
  r.field("sitp1", sitp1);
  r.field("sitp2", sitp2);
  r.field("sitp3", sitp3);
  r.field("sitp4", sitp4);
  r.field("camrotation1", camrotation1);
  r.field("camrotation2", camrotation2);
  r.field("camrotation3", camrotation3);
  r.field("backcam", backcam);
  r.field("endcam", endcam);
  r.field("frontcam", frontcam);
  r.field("loading", loading);
  r.field("drop", drop);
  r.field("pick", pick);
  r.field("metrostation", metrostation);
  r.field("fail", fail);
  r.field("dropp", dropp);
  r.field("parkmetro", parkmetro);
  r.field("complete", complete);
  r.field("picklittle", picklittle);
}

void Endpoint::Start() {
  busAnimationOff();
  // wait1 and waitfail leave the master volume at 0, so it is put back to full here.
  kb::Audio::setMasterVolume(1);
}

void Endpoint::OnTriggerEnter(kb::GameObject& other) {
  const std::string& tag = other.tag();
  if (tag == "pick") {
    // Pick-up markers are destroyed so that they act once. The drop-off branches keep theirs,
    // because the component they enable runs on it, and switch off its collider instead.
    other.Destroy();
    holdBus();
    cutSceneVolumes(true);
    busAnimationOn();
    cutCameras(true);
    showWalkers({1, 2});
    setWalk({1, 2}, true);
    // Boarding follows the path backwards from the point given here: walker 1 from point 9, walker
    // 2 from point 7.
    boardWalker(1, 9);
    boardWalker(2, 7);
    (levelIs({4, 14}) ? picklittle : pick)->Play();
    start(animstop());
  } else if (tag == "drop") {
    // Enabling the component lets its own timed swap run beside animstop2; neither waits for the
    // other.
    other.need<Standingpasenger>("Standingpasenger").setEnabled(true);
    busAnimationOn();
    holdBus();
    endcam->SetActive(true);
    showWalkers({1, 2});
    cutSceneVolumes(false);
    other.need<kb::BoxCollider>("BoxCollider").setEnabled(false);  // acts once
    start(animstop2());
  } else if (tag == "park") {
    other.Destroy();
    holdBus();
    parkmetro->Play();
    start(waitsound());
  } else if (tag == "pickp") {
    other.Destroy();
    busAnimationOn();
    holdBus();
    cutCameras(true);
    showWalkers({3, 4});
    setWalk({3, 4}, true);
    boardWalker(3, 7);
    boardWalker(4, 6);
    cutSceneVolumes(true);
    pick->Play();
    start(animstop3());
  } else if (tag == "dropp") {
    other.need<Standingpasenger>("Standingpasenger").setEnabled(true);
    busAnimationOn();
    holdBus();
    showWalkers({3, 4});
    endcam->SetActive(true);
    cutSceneVolumes(false);
    other.need<kb::BoxCollider>("BoxCollider").setEnabled(false);
    start(animstop4());
  } else if (tag == "dropall") {
    other.need<Standingpassengerall>("Standingpassengerall").setEnabled(true);
    busAnimationOn();
    holdBus();
    showWalkers({1, 2, 3, 4});
    endcam->SetActive(true);
    cutSceneVolumes(false);
    other.need<kb::BoxCollider>("BoxCollider").setEnabled(false);
    start(animstopall());
  } else if (tag == "pickall") {
    other.Destroy();
    busAnimationOn();
    holdBus();
    cutCameras(true);
    showWalkers({1, 2, 3, 4});
    setWalk({1, 2, 3, 4}, true);
    // The same start points as the "pick" and "pickp" branches use for these walkers.
    boardWalker(1, 9);
    boardWalker(2, 7);
    boardWalker(3, 7);
    boardWalker(4, 6);
    cutSceneVolumes(true);
    pick->Play();
    start(animstopall2());
  } else if (tag == "car") {
    fail->Play();
    start(waitfail());
  }
}

// ---- stop sequences ---------------------------------------------------------------------
// "Complete" starts the completion sequence and ends the stop there.

kb::Sequence Endpoint::animstop() {
  // Counted from the contact, the bus animation freezes at 4 s, the back camera goes off at 9 s
  // and the front camera at 11 s. Level 2, for example, then completes with the bus still held,
  // while level 7 gets it back at 11 s and runs on to 19 s.
  co_await wait(4);
  freezeBus();
  cutCameras(false);
  backcam->SetActive(true);
  co_await wait(5);
  backcam->SetActive(false);
  endcam->SetActive(false);
  co_await wait(2);
  frontcam->SetActive(false);
  if (!levelIs({1, 7, 9, 11, 17, 19})) {
    start(wait1());
    co_return;
  }
  releaseBus();
  co_await wait(3);
  // freezeBus left the animators disabled, so they are enabled again before the flag is cleared 5
  // s later.
  busAnimationOn();
  co_await wait(5);
  drop->Play();
  busAnimationOff();
  allWalkersStand();
}

// Alighting begins at 3 s and stops at 10 s, about 1 s before Standingpasenger swaps the walkers
// for standing figures. Only levels 10 and 20 release the bus here; the others complete.
kb::Sequence Endpoint::animstop2() {
  co_await wait(3);
  alightWalkers({1, 2});
  freezeBus();
  seated({1, 2}, false);
  dropp->Play();
  co_await wait(2);
  cutCameras(true);
  endcam->SetActive(false);
  frontcam->SetActive(false);
  co_await wait(4);
  cutCameras(false);
  endcam->SetActive(true);
  co_await wait(1);
  stopAlighting({1, 2});
  if (!levelIs({10, 20})) {
    start(wait1());
    co_return;
  }
  releaseBus();
  busAnimationOn();
  metrostation->Play();
  co_await wait(1);
  endcam->SetActive(false);
  co_await wait(5);
  busAnimationOff();
  allWalkersStand();
}

// No level completes at this stop. The bus is free from 9 s, and boarding is cleared at 16 s.
kb::Sequence Endpoint::animstop3() {
  co_await wait(4);
  cutCameras(false);
  backcam->SetActive(true);
  freezeBus();
  co_await wait(5);
  releaseBus();
  backcam->SetActive(false);
  endcam->SetActive(true);
  co_await wait(2);
  frontcam->SetActive(false);
  co_await wait(5);
  unfreezeBus();
  setWalk({3, 4}, false);
  clearBoarding(3);
  clearBoarding(4);
  // These levels finish at 17 s, without the drop sound and with the "Buss" flag still set.
  if (levelIs({4, 7, 9, 14, 17, 19})) {  // the short ending
    co_await wait(1);
    endcam->SetActive(false);
    co_return;
  }
  co_await wait(2);
  drop->Play();
  endcam->SetActive(false);
  co_await wait(5);
  busAnimationOff();
  allWalkersStand();
}

// The walkers stop at 11 s, and then there are three endings. Levels 3 and 13 complete with the
// bus held; 6 and 16 release it at once with the station sound; the rest release it at 12 s and
// clear the animation flag at 17 s.
kb::Sequence Endpoint::animstop4() {
  co_await wait(4);
  freezeBus();
  alightWalkers({3, 4});
  seated({3, 4}, false);
  dropp->Play();
  co_await wait(1);
  cutCameras(true);
  endcam->SetActive(false);
  co_await wait(5);
  unfreezeBus();
  cutCameras(false);
  endcam->SetActive(true);
  co_await wait(1);
  stopAlighting({3, 4});
  if (levelIs({3, 13})) {
    start(wait1());
    co_return;
  }
  if (levelIs({6, 16})) {
    releaseBus();
    metrostation->Play();
    co_await wait(1);
    endcam->SetActive(false);
    co_return;
  }
  co_await wait(1);
  releaseBus();
  endcam->SetActive(false);
  co_await wait(5);
  busAnimationOff();
  allWalkersStand();
}

// Keeps the timing of animstop4 up to 11 s, but for all four walkers. Levels 7 and 17 complete
// there; the others release the bus at once.
kb::Sequence Endpoint::animstopall() {
  co_await wait(4);
  freezeBus();
  alightWalkers({1, 2, 3, 4});
  seated({1, 2, 3, 4}, false);
  dropp->Play();
  co_await wait(1);
  cutCameras(true);
  endcam->SetActive(false);
  co_await wait(5);
  unfreezeBus();
  cutCameras(false);
  endcam->SetActive(true);
  co_await wait(1);
  stopAlighting({1, 2, 3, 4});
  if (levelIs({7, 17})) {
    start(wait1());
    co_return;
  }
  releaseBus();
  kb::Log::write("kmkm");
  metrostation->Play();
  co_await wait(1);
  endcam->SetActive(false);
  co_await wait(5);
  busAnimationOff();
  allWalkersStand();
}

// The bus stays held until 16 s, when all four walkers end their boarding together. No level
// completes here.
kb::Sequence Endpoint::animstopall2() {
  co_await wait(4);
  cutCameras(false);
  backcam->SetActive(true);
  freezeBus();
  co_await wait(5);
  backcam->SetActive(false);
  endcam->SetActive(true);
  co_await wait(7);
  releaseBus();
  unfreezeBus();
  setWalk({1, 2, 3, 4}, false);
  for (int k : {1, 2, 3, 4}) clearBoarding(k);
  co_await wait(1);
  frontcam->SetActive(false);
  endcam->SetActive(false);
  co_await wait(5);
  drop->Play();
  busAnimationOff();
  allWalkersStand();
}

// With the 2 s at the start of wait1, the complete sound comes 4 s after the contact.
kb::Sequence Endpoint::waitsound() {
  co_await wait(2);
  start(wait1());
}

kb::Sequence Endpoint::wait1() {
  co_await wait(2);
  complete->Play();
  gameObject().need<kb::VehicleController>("vehicle").SteeringWheelOff();
  co_await wait(1);
  kb::Audio::setMasterVolume(0);
  // Both waits below run at this scale, so the loading object stays up for about 6.7 s of real
  // time (2 / 0.3).
  kb::Time::setTimeScale(0.3f);
  loading->SetActive(true);
  co_await wait(1);  // game time: about 3.3 s at this scale
  gamestate::showAdvert();
  co_await wait(1);
  loading->SetActive(false);
  if (levelIs({4, 8, 14, 18})) ratepanel->SetActive(true);
  levelcomplete->SetActive(true);
  // Completion overrides a fail panel that is already showing.
  levelfail->SetActive(false);
  const int32_t n = gamestate::levelnum;
  // The lower bound keeps a level number of 0 from unlocking level 1. Level 19 stores its entry
  // under "level20".
  if (n >= 1 && n <= 19) {  // level 20 is the last: nothing to unlock
    progress::unlock(n + 1);
    if (n == 7) kb::Log::write("pak");
  }
  // This comes last because waits count game time: at scale 0 a wait placed after it would not
  // end.
  kb::Time::setTimeScale(0);
}

// The scale drops only in the last step, so at normal speed the fail panel appears 3 s after the
// contact.
kb::Sequence Endpoint::waitfail() {
  co_await wait(1);
  kb::Audio::setMasterVolume(0);
  gameObject().need<kb::VehicleController>("vehicle").SteeringWheelOff();
  loading->SetActive(true);
  co_await wait(1);
  gamestate::showAdvert();
  co_await wait(1);
  loading->SetActive(false);
  levelfail->SetActive(true);
  kb::Time::setTimeScale(0.001f);  // the complete panel, if showing, stays
}

// ---- the bus ------------------------------------------------------------------------------

void Endpoint::holdBus() {
  // Forces do not move a kinematic body, which keeps the bus standing during the cut-scene.
  rb->isKinematic = true;
}
void Endpoint::releaseBus() {
  rb->isKinematic = false;
}

// Also enables the animators, which undoes an earlier freezeBus; busAnimationOff clears the flag
// and leaves them as they are.
void Endpoint::busAnimationOn() {
  for (auto* part : {&busanim1, &busanim2, &busanim3}) {
    auto& a = (*part)->need<kb::Animator>("Animator");
    a.SetBool("Buss", true);
    a.setEnabled(true);
  }
}

void Endpoint::busAnimationOff() {
  for (auto* part : {&busanim1, &busanim2, &busanim3})
    (*part)->need<kb::Animator>("Animator").SetBool("Buss", false);
}

// Stops the parts where they are without touching "Buss", so unfreezeBus can carry on from the
// same flag.
void Endpoint::freezeBus() {
  for (auto* part : {&busanim1, &busanim2, &busanim3})
    (*part)->need<kb::Animator>("Animator").setEnabled(false);
}

void Endpoint::unfreezeBus() {
  for (auto* part : {&busanim1, &busanim2, &busanim3})
    (*part)->need<kb::Animator>("Animator").setEnabled(true);
}

// ---- cut-scene objects --------------------------------------------------------------------

void Endpoint::cutCameras(bool on) {
  camrotation1->SetActive(on);
  camrotation2->SetActive(on);
  camrotation3->SetActive(on);
}

void Endpoint::cutSceneVolumes(bool on) {
  animenable1->SetActive(on);
  animenable2->SetActive(on);
  animenable3->SetActive(on);
  animenable4->SetActive(on);
}

void Endpoint::showWalkers(Walkers ks) {
  for (int k : ks) walker(k)->SetActive(true);
}

void Endpoint::seated(Walkers ks, bool on) {
  for (int k : ks) sitp(k)->SetActive(on);
}

// ---- walkers ------------------------------------------------------------------------------

void Endpoint::setWalk(Walkers ks, bool walking) {
  for (int k : ks) anim(k)->SetBool("walk", walking);
}

// Direction, move-to-path and start-on-enable are set before Enable so that the follower already
// has them when it comes on.
void Endpoint::boardWalker(int k, int point) {
  auto& f = follower(k, Role::Boarding);
  f.setBackwards(true);
  f.setMoveToPath(true);  // first from where the walker stands onto the path
  f.setStartOnEnable(true);
  f.Enable();
  f.setStartPoint(point);  // before the follower's first update, which starts it
}

// Resets what boardWalker set, except the start point, which the next boardWalker call overwrites.
void Endpoint::clearBoarding(int k) {
  auto& f = follower(k, Role::Boarding);
  f.setBackwards(false);
  f.setMoveToPath(false);
  f.setStartOnEnable(false);
  f.Disable();
}

// The alighting follower is only switched on; this class sets neither its direction nor its start
// point.
void Endpoint::alightWalkers(Walkers ks) {
  setWalk(ks, true);
  for (int k : ks) follower(k, Role::Alighting).Enable();
}

void Endpoint::stopAlighting(Walkers ks) {
  setWalk(ks, false);
  for (int k : ks) follower(k, Role::Alighting).Disable();
}

// Covers walkers the current stop did not use as well; clearing a flag that is already false
// changes nothing.
void Endpoint::allWalkersStand() {
  setWalk({1, 2, 3, 4}, false);
}

namespace {
// Field k (1 to 4) of four numbered ones; any other k ends the operation naming their stem.
template <class T>
kb::Ref<T>& numbered(int k, const char* stem, const std::array<kb::Ref<T>*, 4>& fields) {
  // The check must come before the cast: k = 0 would give -1, which becomes a huge index as
  // size_t.
  if (k < 1 || k > 4) kb::throwEmpty(stem);
  // Walker 3 is fields[2]. The array holds pointers to the members, so the returned reference
  // stays valid after the temporary array is gone.
  return *fields[static_cast<size_t>(k - 1)];
}
}  // namespace

kb::Ref<kb::GameObject>& Endpoint::walker(int k) {
  return numbered<kb::GameObject>(k, "Anim", {&Anim1, &Anim2, &Anim3, &Anim4});
}

kb::Ref<kb::GameObject>& Endpoint::sitp(int k) {
  return numbered<kb::GameObject>(k, "sitp", {&sitp1, &sitp2, &sitp3, &sitp4});
}

kb::Ref<kb::Animator>& Endpoint::anim(int k) {
  return numbered<kb::Animator>(k, "anim", {&anim1, &anim2, &anim3, &anim4});
}

// The followers sit on the walker's animation controller's object.
kb::PathFollower& Endpoint::follower(int k, Role role) {
  kb::Ref<kb::Animator>& a = anim(k);
  // Both kinds of follower sit on the same object, so the role picks the right one.
  kb::PathFollower* f = kb::PathFollower::find(a->gameObject(), role);
  if (!f) {
    // The text names the animator and the role; an animator without a name gives "anim (boarding
    // follower)".
    std::string what = std::string(a.name() ? a.name() : "anim") +
                       (role == Role::Boarding ? " (boarding follower)" : " (alighting follower)");
    kb::throwEmpty(what.c_str());
  }
  return *f;
}

// The lists in this class pair level n with n + 10, as in {4, 14}, so levels 11 to 20 take the
// same branches as 1 to 10.
bool Endpoint::levelIs(std::initializer_list<int> levels) {
  return std::find(levels.begin(), levels.end(), gamestate::levelnum) != levels.end();
}

KB_REGISTER(Endpoint);
