/*
 * Swaps objects when a tagged figure arrives. A "p1" contact also starts a timed chain, endcamera
 * handing over to endcamera1, so the end camera shows from 1 s to 1.5 s and both cameras are off
 * after that.
 */
#include "stops/animenable.h"

void Animenable::reflect(kb::Reflect& r) {
  r.field("p1", p1);
  r.field("p2", p2);
  r.field("civilian1", civilian1);
  r.field("civilian2", civilian2);
  r.field("frontcam", frontcam);
  r.field("endcam", endcam);
}

void Animenable::OnTriggerEnter(kb::GameObject& other) {
  if (other.tag() == "p1") {
    civilian1->SetActive(false);
    p1->SetActive(true);
    start(endcamera());
  } else if (other.tag() == "p2") {
    civilian2->SetActive(false);
    p2->SetActive(true);
    frontcam->SetActive(true);  // stays on until a "p1" run or the stop turns it off
  }
}

kb::Sequence Animenable::endcamera() {
  co_await kb::wait(1);
  endcam->SetActive(true);
  start(endcamera1());
}

kb::Sequence Animenable::endcamera1() {
  co_await kb::wait(0.5);
  endcam->SetActive(false);
  frontcam->SetActive(false);
}

KB_REGISTER(Animenable);
