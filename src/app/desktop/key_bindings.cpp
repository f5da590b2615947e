/*
 * Turns the key and pad names kept in the store into SDL codes and adds the held ones to the
 * driving controls. reload() fills the fields that read() and buttonKeyName() work from, so a
 * stored choice takes effect only once it has run; capture() and capturePad() pass a new choice to
 * settings and then call it themselves.
 */
#include "app/desktop/key_bindings.h"

#include <algorithm>

#include "engine/settings.h"

namespace kb::desk {

namespace {

// Keyboard state is indexed by scancode, so the stored name goes through its keycode in the
// current layout. A name SDL does not know ends as SDL_SCANCODE_UNKNOWN, which read() skips.
SDL_Scancode scancode(const std::string& name) {
  return SDL_GetScancodeFromKey(SDL_GetKeyFromName(name.c_str()));
}

}  // namespace

void KeyBindings::reload(StoreBackend* store) {
  auto action = [store](const char* name, SDL_Scancode second) {
    Action a;
    std::string key = settings::keyFor(store, name);
    a.key = scancode(key);
    // The letter twin only while the action keeps the key it comes with.
    for (const BindingInfo& b : settings::bindings())
      if (b.action == name && b.key == key) a.second = second;
    a.pad = SDL_GameControllerGetButtonFromString(settings::padFor(store, name).c_str());
    return a;
  };
  drive_ = action("drive", SDL_SCANCODE_W);
  reverse_ = action("reverse", SDL_SCANCODE_S);
  left_ = action("left", SDL_SCANCODE_A);
  right_ = action("right", SDL_SCANCODE_D);
  brake_ = action("brake", SDL_SCANCODE_UNKNOWN);
  camera_ = SDL_GetKeyFromName(settings::keyFor(store, "camera").c_str());
  pause_ = SDL_GetKeyFromName(settings::keyFor(store, "pause").c_str());
  // Percent to fraction: 15 becomes 0.15, while 80 is held at 0.5.
  deadZone_ = std::clamp(settings::number(store, "settings.deadzone") / 100.0f, 0.0f, 0.5f);
  sensitivity_ = std::clamp(settings::number(store, "settings.sensitivity") / 100.0f, 0.25f, 2.0f);
}

// Held states are or-ed in, so what another input already set in `c` survives; the steering
// settings overwrite. `pad` may be null.
void KeyBindings::read(DriveControls& c, const Uint8* keys, SDL_GameController* pad) const {
  auto held = [&](const Action& a) {
    bool on = (a.key != SDL_SCANCODE_UNKNOWN && keys[a.key]) ||
              (a.second != SDL_SCANCODE_UNKNOWN && keys[a.second]);
    if (pad && a.pad != SDL_CONTROLLER_BUTTON_INVALID)
      on = on || SDL_GameControllerGetButton(pad, a.pad) != 0;
    return on;
  };
  c.up = c.up || held(drive_);
  c.down = c.down || held(reverse_);
  c.left = c.left || held(left_);
  c.right = c.right || held(right_);
  c.brake = c.brake || held(brake_);
  c.stickDeadZone = deadZone_;
  c.sensitivity = sensitivity_;
}

std::string KeyBindings::buttonKeyName(SDL_Keycode k) const {
  // Scene buttons carry the default keys: a rebound key stands in for its action's default.
  // The default keeps working too, since menus share it (Escape is also every Back).
  auto defaultOf = [](const char* action) {
    for (const BindingInfo& b : settings::bindings())
      if (b.action == action) return b.key;
    return std::string();
  };
  std::string name = SDL_GetKeyName(k);
  if (k == camera_) return defaultOf("camera");
  if (k == pause_) return defaultOf("pause");
  return name;
}

// False leaves the key to the caller. Escape cancels the wait, except while pause is awaited, so
// that pause can be given Escape; a cancel still counts as taken.
bool KeyBindings::capture(StoreBackend* store, SDL_Keycode k) {
  if (settings::awaiting().empty()) return false;
  if (k == SDLK_ESCAPE && settings::awaiting() != "pause") {
    settings::cancelBinding();
  } else {
    settings::finishBinding(store, SDL_GetKeyName(k), false);
  }
  reload(store);
  return true;
}

bool KeyBindings::capturePad(StoreBackend* store, SDL_GameControllerButton b) {
  if (settings::awaiting().empty()) return false;
  // Null for a button SDL has no name for: the press is taken but binds nothing.
  const char* name = SDL_GameControllerGetStringForButton(b);
  if (name) settings::finishBinding(store, name, true);
  reload(store);
  return true;
}

}  // namespace kb::desk
