#pragma once
// Device services of the desktop build: vibration as a gamepad rumble when a gamepad is
// connected, web addresses opened in the browser. Both are recorded as the headless ones
// are; a scripted run (tests, benchmarks) records them and opens nothing.
#include <SDL.h>

#include <string>

#include "engine/backends.h"

namespace kb::desk {

class DesktopDevice : public DeviceBackend {
 public:
  explicit DesktopDevice(bool live) : live_(live) {}
  void vibrate() override;
  void pulse(float strength, int ms) override;
  void openURL(const std::string& url) override;
  void setGamepad(SDL_GameController* pad) { pad_ = pad; }
  bool live() const { return live_; }
  int rumbles = 0;  // vibrations and pulses that reached a gamepad

 private:
  bool live_;
  SDL_GameController* pad_ = nullptr;
};

}  // namespace kb::desk
