/*
 * Steady backward spin: 50 updates in a second add -35 degrees to x and y each, -0.7 to z.
 */
#include "controls/cemerarotation.h"

#include "platform/world.h"

void cemerarotation::Update() {
  gameObject().transform().rotate({-0.7f, -0.7f, -0.7f * kb::Time::deltaTime()});
}

KB_REGISTER(cemerarotation);
