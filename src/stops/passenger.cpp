/*
 * Runs one sequence that waits and then hides all four figures in the same step.
 */
#include "stops/passenger.h"

void passenger::reflect(kb::Reflect& r) {
  r.field("p1", p1);
  r.field("p2", p2);
  r.field("p3", p3);
  r.field("p4", p4);
}

kb::Sequence passenger::wait() {
  co_await kb::wait(10);
  p1->SetActive(false);
  p2->SetActive(false);
  p3->SetActive(false);
  p4->SetActive(false);
}

KB_REGISTER(passenger);
