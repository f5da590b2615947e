#include "app/desktop/device.h"

#include <iostream>

namespace kb::desk {

void DesktopDevice::vibrate() {
  DeviceBackend::vibrate();
  if (live_ && pad_ && SDL_GameControllerRumble(pad_, 0xA000, 0xFFFF, 400) == 0) ++rumbles;
}

void DesktopDevice::openURL(const std::string& url) {
  DeviceBackend::openURL(url);
  if (!live_) return;
  if (SDL_OpenURL(url.c_str()) != 0)
    std::cerr << "kerbside: could not open " << url << ": " << SDL_GetError() << "\n";
}

}  // namespace kb::desk
