#pragma once
// The player's settings: controls, sensitivity, volumes, camera, graphics, HUD, guidance and
// key bindings. They live in the progress store under keys of their own (all begin with
// "settings.", so they never meet the game's keys), as text. A missing or bad stored value
// reads as the setting's default, so a damaged or hand-edited store never breaks a run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kb {

class GameObject;
class StoreBackend;
class World;
struct Binding;

struct SettingInfo {
  std::string key;                  // "settings.hud"
  std::string label;                // what the settings screen calls it
  std::vector<std::string> values;  // the values it may take, in the order a press cycles
  std::string fallback;             // the default, one of `values`
};

// The actions a key or a gamepad button can be bound to, in the binding screen's order.
struct BindingInfo {
  std::string action;  // "drive"
  std::string label;   // "Drive"
  std::string key;     // default key, by SDL's key name ("Up")
  std::string pad;     // default gamepad button, by SDL's name ("dpup")
};

namespace settings {

const std::vector<SettingInfo>& all();
const SettingInfo* find(std::string_view key);
const std::vector<BindingInfo>& bindings();
bool isAction(std::string_view action);

// The stored value when it is one the setting may take, else its default. A null store (a
// run without one) reads every default.
std::string get(StoreBackend* store, std::string_view key);
// get() read as a whole number ("75" -> 75; 0 for values that are not numbers, "on" -> 1).
int number(StoreBackend* store, std::string_view key);
bool on(StoreBackend* store, std::string_view key);  // "on"
// Stores `value` when the setting may take it; false (nothing written) otherwise.
bool set(StoreBackend* store, std::string_view key, const std::string& value);
// Where a reader of settings last read them: the store and its version then.
struct Seen {
  const StoreBackend* store = nullptr;
  uint64_t version = 0;
  bool read = false;
};
// True while `store` is the store last seen and nothing in it has changed since, so what was
// read from it then still holds; otherwise notes the store as it is now and returns false, and
// the caller reads again.
bool unchanged(StoreBackend* store, Seen& seen);
// Moves to the next value the setting may take (after the last, the first) and stores it.
std::string cycle(StoreBackend* store, std::string_view key);
// "HUD size: large", as the settings screen shows it.
std::string caption(StoreBackend* store, std::string_view key);

// Key bindings: "settings.key.ACTION" and "settings.pad.ACTION" hold a key or button name.
std::string keyFor(StoreBackend* store, std::string_view action);
std::string padFor(StoreBackend* store, std::string_view action);
bool bindKey(StoreBackend* store, std::string_view action, const std::string& keyName);
bool bindPad(StoreBackend* store, std::string_view action, const std::string& padName);
void resetBindings(StoreBackend* store);

// The binding screen: a press on an action's row waits for the next key or pad button, which
// the front end hands to finishBinding. Process-wide, like the store itself.
void awaitBinding(std::string_view action);
const std::string& awaiting();  // the action waiting for its key, or ""
void cancelBinding();
// A key name (SDL's) or, with `pad`, a gamepad button name: binds the waiting action.
bool finishBinding(StoreBackend* store, const std::string& name, bool pad);

// The label a settings-screen button shows for its binding (a Setting or a Bind binding).
// Without a tilt sensor the steering choice reads buttons whatever is stored.
std::string buttonCaption(StoreBackend* store, const Binding& b, bool tiltSensor = true);
// Writes that caption into the Text of every such button's "Label" child in the loaded scene;
// the steering choice's button takes presses only where the device has an accelerometer.
void refreshCaptions(World& world);
// The same for just these objects, each carrying a Button: what a load built, without a walk
// over the whole scene.
void refreshCaptions(StoreBackend* store, bool tiltSensor,
                     const std::vector<GameObject*>& withButtons);

}  // namespace settings
}  // namespace kb
