/*
 * Does for four passengers what Standingpasenger does for two: the effect goes at 1 s, and at 11 s
 * the standing figures appear and the walkers vanish with no wait between.
 */
#include "stops/standingpassengerall.h"

void Standingpassengerall::reflect(kb::Reflect& r) {
  r.field("p1", p1);
  r.field("p2", p2);
  r.field("p3", p3);
  r.field("p4", p4);
  r.field("s1", s1);
  r.field("s2", s2);
  r.field("s3", s3);
  r.field("s4", s4);
  r.field("part", part);
}

kb::Sequence Standingpassengerall::waitfor() {
  co_await kb::wait(1);
  part->SetActive(false);
  co_await kb::wait(10);
  s1->SetActive(true);
  s2->SetActive(true);
  s3->SetActive(true);
  s4->SetActive(true);
  p1->SetActive(false);
  p2->SetActive(false);
  p3->SetActive(false);
  p4->SetActive(false);
}

KB_REGISTER(Standingpassengerall);
