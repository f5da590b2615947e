/*
 * Two button methods write one animator flag outright rather than toggling it, so a repeated press
 * leaves it true.
 */
#include "controls/needlepress.h"

#include "platform/reflect.h"

void Needlepress::reflect(kb::Reflect& r) {
  r.field("nedl", nedl);
  r.method("pres", [this] { pres(); });
  r.method("unpres", [this] { unpres(); });
}

void Needlepress::pres() {
  // The animator is looked up on nedl's object, not used through nedl directly.
  nedl->gameObject().need<kb::Animator>("nedl").SetBool("needle", true);
}

void Needlepress::unpres() {
  nedl->gameObject().need<kb::Animator>("nedl").SetBool("needle", false);
}

KB_REGISTER(Needlepress);
