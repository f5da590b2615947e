/*
 * Passes its scene's start on to the shared advertisement request, keeping no state.
 */
#include "menus/loadads.h"

#include "menus/load.h"

void loadads::Start() {
  load::instance.ShowAdvert();
}

KB_REGISTER(loadads);
