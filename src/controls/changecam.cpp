/*
 * Swaps two objects by reading their active flags at each call, switching the new one on before
 * the old one goes off.
 */
#include "controls/changecam.h"

#include "platform/reflect.h"
#include "platform/world.h"

void changecam::reflect(kb::Reflect& r) {
  r.field("drv1", drv1);
  r.field("drv2", drv2);
  r.method("ChangeCamera", [this] { ChangeCamera(); });
}

void changecam::ChangeCamera() {
  // drv2 is asked first: with both on, drv1 stays; with both off, nothing changes.
  if (drv2->activeSelf()) {
    drv1->SetActive(true);
    drv2->SetActive(false);
    kb::Log::write("haha");
  } else if (drv1->activeSelf()) {
    kb::Log::write("hehe");
    drv2->SetActive(true);
    drv1->SetActive(false);
  }
}

KB_REGISTER(changecam);
