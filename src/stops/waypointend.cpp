/*
 * Ends the boarding walk in two steps: Waypoint turns both walkers and stops their walk at once,
 * then a short sequence swaps them for the seated figures.
 */
#include "stops/waypointend.h"

namespace {
// One fixed heading for both walkers, not worked out from where the bus stands.
const kb::Vec3 kFacingBus{0, -30, 0};
}

void Waypointend::reflect(kb::Reflect& r) {
  r.field("anim1", anim1);
  r.field("anim2", anim2);
  r.field("sitperson1", sitperson1);
  r.field("sitperson2", sitperson2);
  r.field("person1", person1);
  r.field("person2", person2);
  r.method("Waypoint", [this] { Waypoint(); });
}

void Waypointend::Waypoint() {
  anim1->gameObject().transform().setEulerAngles(kFacingBus);
  anim1->SetBool("walk", false);
  anim2->gameObject().transform().setEulerAngles(kFacingBus);
  anim2->SetBool("walk", false);
  start(wait());
}

kb::Sequence Waypointend::wait() {
  co_await kb::wait(0.3);
  sitperson1->SetActive(true);
  sitperson2->SetActive(true);
  person1->SetActive(false);
  person2->SetActive(false);
}

KB_REGISTER(Waypointend);
