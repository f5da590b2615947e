/*
 * Spins by a fixed step, so twelve updates make one full turn.
 */
#include "controls/wheelrotation.h"

void wheelrotation::Update() {
  gameObject().transform().rotate({30, 0, 0});
}

KB_REGISTER(wheelrotation);
