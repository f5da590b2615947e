/*
 * Scales the turn by frame time, so a 0.1 s frame turns 3 degrees.
 */
#include "menus/loadingrotation.h"

#include "platform/world.h"

void loadingrotation::Update() {
  gameObject().transform().rotate({0, 0, 30 * kb::Time::deltaTime()});
}

KB_REGISTER(loadingrotation);
