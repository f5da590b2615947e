/*
 * Sets the volume again every frame, so a raise made elsewhere lasts only until the next Update.
 */
#include "menus/soundoff.h"

#include "platform/world.h"

void soundoff::Update() {
  kb::Audio::setMasterVolume(0);
}

KB_REGISTER(soundoff);
