/*
 * Keeps the player's options and input bindings in two fixed tables, with the choices themselves
 * in a StoreBackend. Reads check the stored text and fall back to the table's default when it is
 * missing or not acceptable, so callers need no checks of their own. Rebinding takes two steps:
 * awaitBinding remembers an action, and finishBinding stores the name that arrives for it. That
 * one remembered action is shared by all callers. The caption functions turn the same values into
 * button texts and write them into the scene's labels.
 */
#include "engine/settings.h"

#include <algorithm>
#include <charconv>

#include "engine/backends.h"
#include "engine/world.h"
#include "platform/object.h"

namespace kb::settings {

namespace {

// Includes the upper end when the steps meet it: percents(50, 200, 25) gives "50", "75" and so on
// up to "200".
std::vector<std::string> percents(int from, int to, int step) {
  std::vector<std::string> v;
  for (int p = from; p <= to; p += step) v.push_back(std::to_string(p));
  return v;
}

const std::vector<std::string> kOnOff{"on", "off"};
constexpr std::string_view kTilt = "settings.steering";

// A stored key or button name: printable ASCII, short, no store-breaking text.
bool plausibleName(const std::string& name) {
  // Names of 1 to 32 characters pass; the characters may run from space to tilde.
  if (name.empty() || name.size() > 32) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

// The kind keeps an action's two bindings apart: "key" and "drive" give "settings.key.drive",
// "pad" gives "settings.pad.drive".
std::string bindingKey(const char* kind, std::string_view action) {
  return std::string("settings.") + kind + "." + std::string(action);
}

const BindingInfo* findBinding(std::string_view action) {
  for (const BindingInfo& b : bindings())
    if (b.action == action) return &b;
  return nullptr;
}

}  // namespace

// Built on the first call and constant from then on, so pointers from find stay valid. The order
// of a row's values is the order cycle steps through, and get returns the default unchecked, so a
// new row needs a default from its own values.
const std::vector<SettingInfo>& all() {
  static const std::vector<SettingInfo> table{
      {"settings.sensitivity", "Sensitivity", percents(50, 200, 25), "100"},
      {"settings.deadzone", "Dead zone", percents(0, 30, 5), "15"},
      {"settings.effects", "Effects", percents(0, 100, 10), "100"},
      {"settings.ambience", "Ambience", percents(0, 100, 10), "100"},
      {"settings.engine", "Engine", percents(0, 100, 10), "100"},
      {"settings.camera", "Start camera", {"chase", "cab"}, "chase"},
      {"settings.shadows", "Shadows", kOnOff, "on"},
      {"settings.resolution", "3D resolution", {"100", "75", "50"}, "100"},
      {"settings.fps", "Frame cap", {"60", "30", "0"}, "60"},
      {"settings.hud", "HUD size", {"normal", "large"}, "normal"},
      {"settings.colourblind", "Colour-blind markers", {"off", "on"}, "off"},
      {"settings.voice", "Spoken guidance", kOnOff, "on"},
      // Where the wheel mode is off: the steer keys and buttons, or the device's tilt. The
      // on-screen wheel itself is the play scene's own button, never stored.
      {"settings.steering", "Steering", {"buttons", "tilt"}, "buttons"},
  };
  return table;
}

// The action names are part of the store keys. Renaming one here leaves bindings saved under the
// old name unread.
const std::vector<BindingInfo>& bindings() {
  static const std::vector<BindingInfo> table{
      {"drive", "Drive", "Up", "rightshoulder"}, {"reverse", "Reverse", "Down", "leftshoulder"},
      {"left", "Steer left", "Left", "dpleft"},  {"right", "Steer right", "Right", "dpright"},
      {"brake", "Brake", "Space", "a"},          {"camera", "Camera", "C", "y"},
      {"pause", "Pause", "Escape", "start"},
  };
  return table;
}

bool isAction(std::string_view action) {
  return findBinding(action) != nullptr;
}

const SettingInfo* find(std::string_view key) {
  for (const SettingInfo& s : all())
    if (s.key == key) return &s;
  return nullptr;
}

std::string get(StoreBackend* store, std::string_view key) {
  const SettingInfo* s = find(key);
  if (!s) return "";
  if (!store) return s->fallback;
  std::optional<std::string> v = store->getString(s->key);
  // Only an exact match with a listed value counts: a stored "110" for the sensitivity reads as
  // "100".
  if (v && std::find(s->values.begin(), s->values.end(), *v) != s->values.end()) return *v;
  return s->fallback;
}

// Text without leading digits leaves n at 0, so "off" gives 0 like an unknown key, while "on"
// gives 1 and "75" gives 75.
int number(StoreBackend* store, std::string_view key) {
  std::string v = get(store, key);
  if (v == "on") return 1;
  int n = 0;
  std::from_chars(v.data(), v.data() + v.size(), n);
  return n;
}

bool on(StoreBackend* store, std::string_view key) {
  return get(store, key) == "on";
}

// An unknown key, a missing store or an unlisted value returns false and writes nothing.
bool set(StoreBackend* store, std::string_view key, const std::string& value) {
  const SettingInfo* s = find(key);
  if (!s || !store) return false;
  if (std::find(s->values.begin(), s->values.end(), value) == s->values.end()) return false;
  store->setString(s->key, value);
  return true;
}

// Records the present state even when it differs, so a second call with no write between returns
// true. The store's address is compared as well, because two stores may have the same version
// number.
bool unchanged(StoreBackend* store, Seen& seen) {
  uint64_t now = store ? store->version() : 0;
  bool same = seen.read && seen.store == store && seen.version == now;
  seen = {store, now, true};
  return same;
}

// Steps to the next listed value and wraps at the end: the 3D resolution goes "100", "75", "50",
// then "100" again. Without a store nothing is kept, so each call starts from the default.
std::string cycle(StoreBackend* store, std::string_view key) {
  const SettingInfo* s = find(key);
  if (!s) return "";
  std::string now = get(store, key);
  auto it = std::find(s->values.begin(), s->values.end(), now);
  std::string next =
      (it == s->values.end() || it + 1 == s->values.end()) ? s->values.front() : *(it + 1);
  set(store, key, next);
  return next;
}

std::string caption(StoreBackend* store, std::string_view key) {
  const SettingInfo* s = find(key);
  if (!s) return "";
  std::string v = get(store, key);
  // A value of digits alone is shown as a percentage, as in "Effects: 70 %". The frame cap is
  // digits too, so it is handled first, with "0" shown as off.
  bool percent =
      !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (s->key == "settings.fps") return s->label + ": " + (v == "0" ? "off" : v + " fps");
  return s->label + ": " + v + (percent ? " %" : "");
}

// A stored name is tested again on reading, so an implausible one in the store gives way to the
// table's key.
std::string keyFor(StoreBackend* store, std::string_view action) {
  const BindingInfo* b = findBinding(action);
  if (!b) return "";
  if (store)
    if (auto v = store->getString(bindingKey("key", action)); v && plausibleName(*v)) return *v;
  return b->key;
}

std::string padFor(StoreBackend* store, std::string_view action) {
  const BindingInfo* b = findBinding(action);
  if (!b) return "";
  if (store)
    if (auto v = store->getString(bindingKey("pad", action)); v && plausibleName(*v)) return *v;
  return b->pad;
}

// Applies the same name test as keyFor, so a name accepted here is not rejected when read back.
bool bindKey(StoreBackend* store, std::string_view action, const std::string& keyName) {
  if (!store || !findBinding(action) || !plausibleName(keyName)) return false;
  store->setString(bindingKey("key", action), keyName);
  return true;
}

bool bindPad(StoreBackend* store, std::string_view action, const std::string& padName) {
  if (!store || !findBinding(action) || !plausibleName(padName)) return false;
  store->setString(bindingKey("pad", action), padName);
  return true;
}

// Writes the defaults as ordinary entries instead of removing the stored ones.
void resetBindings(StoreBackend* store) {
  if (!store) return;
  for (const BindingInfo& b : bindings()) {
    store->setString(bindingKey("key", b.action), b.key);
    store->setString(bindingKey("pad", b.action), b.pad);
  }
}

namespace {
// Empty means that no action is waiting for a key or button.
std::string& waitingAction() {
  static std::string action;
  return action;
}
}  // namespace

// An unknown action clears a wait already under way.
void awaitBinding(std::string_view action) {
  waitingAction() = findBinding(action) ? std::string(action) : "";
}
const std::string& awaiting() {
  return waitingAction();
}
void cancelBinding() {
  waitingAction().clear();
}
bool finishBinding(StoreBackend* store, const std::string& name, bool pad) {
  // A copy, because the shared text is cleared before the action is used.
  std::string action = waitingAction();
  if (action.empty()) return false;
  // Cleared before the name is tested, so a refused name ends the wait as well.
  waitingAction().clear();
  return pad ? bindPad(store, action, name) : bindKey(store, action, name);
}

// An empty result tells captionOf that this binding has no caption to offer. A bound action reads
// like "Drive: Up / pad rightshoulder", or asks for a press while it is the one waiting.
std::string buttonCaption(StoreBackend* store, const Binding& b, bool tiltSensor) {
  if (b.op == Binding::Op::Setting && b.target == kTilt && !tiltSensor)
    return "Steering: buttons (no tilt sensor)";
  if (b.op == Binding::Op::Setting) return caption(store, b.target);
  if (b.op != Binding::Op::Bind) return "";
  if (b.target == "reset") return "Reset keys";
  const BindingInfo* info = findBinding(b.target);
  if (!info) return "";
  if (awaiting() == b.target) return info->label + ": press a key or button";
  return info->label + ": " + keyFor(store, b.target) + " / pad " + padFor(store, b.target);
}

namespace {
// The first click binding that yields a text decides the caption, and later ones are not looked
// at. The text goes to direct children named "Label" that have a Text.
void captionOf(StoreBackend* store, bool tiltSensor, GameObject& o, Button& button) {
  for (const Binding& b : button.onClick) {
    std::string text = buttonCaption(store, b, tiltSensor);
    if (text.empty()) continue;
    // Without a sensor the choice is shown, but cannot be made.
    if (b.op == Binding::Op::Setting && b.target == kTilt) button.interactable = tiltSensor;
    for (GameObject* kid : o.children())
      if (kid->name() == "Label")
        if (auto* label = kid->get<Text>()) label->text = text;
    break;
  }
}

// Does not test whether an object is active, so buttons on inactive objects get their captions
// too.
void captionsUnder(StoreBackend* store, bool tiltSensor, GameObject& o) {
  if (auto* button = o.get<Button>()) captionOf(store, tiltSensor, o, *button);
  for (GameObject* kid : o.children()) captionsUnder(store, tiltSensor, *kid);
}
}  // namespace

// The sensor is asked once, and its answer holds for the whole walk.
void refreshCaptions(World& world) {
  bool sensor = world.input().accelerometer().has_value();
  for (GameObject* root : world.roots()) captionsUnder(world.store(), sensor, *root);
}

// Takes a ready list in place of the walk over the scene. Its pointers must be to live objects;
// those without a Button are skipped.
void refreshCaptions(StoreBackend* store, bool tiltSensor,
                     const std::vector<GameObject*>& withButtons) {
  for (GameObject* o : withButtons)
    if (auto* button = o->get<Button>()) captionOf(store, tiltSensor, *o, *button);
}

}  // namespace kb::settings
