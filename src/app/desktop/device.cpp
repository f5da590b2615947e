/*
 * Passes each request to the base class first, then acts on it through SDL only when live; rumbles
 * also need a gamepad.
 */
#include "app/desktop/device.h"

#include <algorithm>
#include <iostream>

namespace kb::desk {

void DesktopDevice::vibrate() {
  DeviceBackend::vibrate();
  if (live_ && pad_ && SDL_GameControllerRumble(pad_, 0xA000, 0xFFFF, 400) == 0) ++rumbles;
}

void DesktopDevice::pulse(float strength, int ms) {
  DeviceBackend::pulse(strength, ms);
  // Clamping first keeps the result within 16 bits: 0.5 gives 32767, and 1 or more gives 65535.
  auto level = static_cast<Uint16>(std::clamp(strength, 0.0f, 1.0f) * 0xFFFF);
  // The light motor only: a tap, not the shake of a crash.
  if (live_ && pad_ &&
      SDL_GameControllerRumble(pad_, level / 4, level, static_cast<Uint32>(ms)) == 0)
    ++rumbles;
}

void DesktopDevice::openURL(const std::string& url) {
  DeviceBackend::openURL(url);
  if (!live_) return;
  if (SDL_OpenURL(url.c_str()) != 0)
    std::cerr << "kerbside: could not open " << url << ": " << SDL_GetError() << "\n";
}

}  // namespace kb::desk
