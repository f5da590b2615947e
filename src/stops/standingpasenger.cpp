/*
 * Runs one sequence from Start. The two waits add up, so the swap comes 11 s after the start, in a
 * single step.
 */
#include "stops/standingpasenger.h"

void Standingpasenger::reflect(kb::Reflect& r) {
  r.field("p1", p1);
  r.field("p2", p2);
  r.field("s1", s1);
  r.field("s2", s2);
  r.field("part", part);
}

kb::Sequence Standingpasenger::waitfor() {
  co_await kb::wait(1);
  part->SetActive(false);
  co_await kb::wait(10);
  s1->SetActive(true);
  s2->SetActive(true);
  p1->SetActive(false);
  p2->SetActive(false);
}

KB_REGISTER(Standingpasenger);
