/*
 * Holds a traffic car while the bus passes through its zone. stop1 acts on the path follower, the
 * wheels and the horn at once, while play1 frees the wheels at once and leaves the follower to a
 * delayed sequence. Both are also reflected by name, so they can be called without a contact.
 */
#include "traffic/avoidtrafic.h"

#include "controls/wheelrotation.h"
#include "platform/pathfollower.h"
#include "platform/reflect.h"
#include "platform/world.h"

namespace {
// The car's follower; a car without one ends the operation as an empty reference does.
kb::PathFollower& follower(kb::GameObject& car) {
  kb::Ref<kb::PathFollower> f = kb::PathFollower::find(car, kb::PathFollower::Role::Traffic);
  f.setName("car");
  return *f;
}
}  // namespace

void avoidtrafic::reflect(kb::Reflect& r) {
  r.field("wheels", wheels);
  r.field("car", car);
  r.field("Horn", Horn);
  r.method("stop1", [this] { stop1(); });
  r.method("play1", [this] { play1(); });
}

void avoidtrafic::OnTriggerEnter(kb::GameObject& other) {
  if (other.tag() == "bus") stop1();
}

void avoidtrafic::OnTriggerExit(kb::GameObject& other) {
  if (other.tag() == "bus") play1();
}

void avoidtrafic::stop1() {
  follower(*car).Pause(0);  // 0: until resumed
  for (auto& wheel : wheels) wheel->need<wheelrotation>("wheels").setEnabled(false);
  Horn->Play();
}

void avoidtrafic::play1() {
  start(Waitfor11());
  for (auto& wheel : wheels) wheel->need<wheelrotation>("wheels").setEnabled(true);
}

kb::Sequence avoidtrafic::Waitfor11() {
  co_await kb::wait(4);
  // The follower is looked up afresh, so no reference to it is held across the wait.
  follower(*car).Resume();
}

KB_REGISTER(avoidtrafic);
