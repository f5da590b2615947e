/*
 * Per-frame spin: 60 updates in a second turn x and y by 60 degrees each, z by 1.
 */
#include "controls/camrotate2.h"

#include "platform/world.h"

void camrotate2::Update() {
  gameObject().transform().rotate({1, 1, kb::Time::deltaTime()});
}

KB_REGISTER(camrotate2);
