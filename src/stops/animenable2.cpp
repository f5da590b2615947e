/*
 * Swaps objects when a tagged figure arrives; "p3" also starts the chain from endcamera to
 * endcamera1, which ends 1.5 s later.
 */
#include "stops/animenable2.h"

void animenable2::reflect(kb::Reflect& r) {
  r.field("civilian3", civilian3);
  r.field("civilian4", civilian4);
  r.field("p3", p3);
  r.field("p4", p4);
  r.field("frontcam", frontcam);
  r.field("endcam", endcam);
}

void animenable2::OnTriggerEnter(kb::GameObject& other) {
  if (other.tag() == "p3") {
    civilian3->SetActive(false);
    p3->SetActive(true);
    start(endcamera());
  } else if (other.tag() == "p4") {
    civilian4->SetActive(false);
    p4->SetActive(true);
    // Within this class only endcamera1, reached through a "p3" contact, turns this camera off
    // again.
    frontcam->SetActive(true);
  }
}

kb::Sequence animenable2::endcamera() {
  co_await kb::wait(1);
  endcam->SetActive(true);
  start(endcamera1());
}

kb::Sequence animenable2::endcamera1() {
  co_await kb::wait(0.5);
  endcam->SetActive(false);
  frontcam->SetActive(false);
}

KB_REGISTER(animenable2);
