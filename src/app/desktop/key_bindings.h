#pragma once
// The keys and pad buttons the player chose on the binding screen, and the settings that
// shape steering, read from the store when a scene starts and whenever the player changes
// one. The arrows' letter twins (WASD) stay as second keys while an action keeps its default.
#include <SDL.h>

#include <string>

#include "engine/drive_input.h"

namespace kb {
class StoreBackend;
}

namespace kb::desk {

class KeyBindings {
 public:
  void reload(StoreBackend* store);
  // The held keys and pad buttons of the driving actions into `c`, with the steering settings.
  void read(DriveControls& c, const Uint8* keys, SDL_GameController* pad) const;
  // The key name a scene button answers to for this key: a key bound to the camera or pause
  // action presses the button that carries that action's default key.
  std::string buttonKeyName(SDL_Keycode k) const;
  // While the binding screen waits for a key, takes this one (true: it was taken).
  bool capture(StoreBackend* store, SDL_Keycode k);
  bool capturePad(StoreBackend* store, SDL_GameControllerButton b);

 private:
  struct Action {
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
    SDL_Scancode second = SDL_SCANCODE_UNKNOWN;
    SDL_GameControllerButton pad = SDL_CONTROLLER_BUTTON_INVALID;
  };
  Action drive_, reverse_, left_, right_, brake_;
  SDL_Keycode camera_ = SDLK_c, pause_ = SDLK_ESCAPE;
  float deadZone_ = 0.15f, sensitivity_ = 1;
};

}  // namespace kb::desk
