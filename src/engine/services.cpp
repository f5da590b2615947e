// The platform's free functions, served by the running world and its back ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <filesystem>

#include "engine/backends.h"
#include "engine/world.h"
#include "platform/services.h"
#include "platform/world.h"

namespace kb {

namespace {
// The pointer is dereferenced as it is, so a World has to be current before any function that goes
// through here is called.
World& w() {
  return *World::current();
}
}  // namespace

namespace Time {
float timeScale() {
  return w().timeScale();
}
void setTimeScale(float s) {
  w().setTimeScale(s);
}
float deltaTime() {
  return w().deltaTime();
}
double time() {
  return w().clock();
}
}  // namespace Time

namespace Audio {
float masterVolume() {
  return w().masterVolume();
}
void setMasterVolume(float v) {
  w().setMasterVolume(v);
}
}  // namespace Audio

namespace Scenes {
void load(const std::string& name) {
  w().requestLoad(name, false);
}
void load(int index) {
  w().requestLoad(index, false);
}
void loadInBackground(const std::string& name) {
  w().requestLoad(name, true);
}
void loadInBackground(int index) {
  w().requestLoad(index, true);
}
// The names are refilled in one list reached through the world, and the result refers to that
// list. A caller looping over it must not call this again inside the loop, since the refill clears
// the elements.
const std::vector<std::string>& list() {
  auto& names = w().sceneNames();
  names.clear();
  for (auto& e : w().sceneList()) names.push_back(e.name);
  return names;
}
const std::string& current() {
  return w().sceneName();
}
}  // namespace Scenes

GameObject* findWithTag(const std::string& tag) {
  return w().findWithTag(tag);
}

namespace Log {
void write(const std::string& line) {
  w().log(line);
}
}  // namespace Log

namespace Input {
bool pointerWentDown() {
  return w().pointerWentDown();
}
bool pointerHeld() {
  return w().pointerHeld();
}
float pointerX() {
  return w().pointerX();
}
float pointerY() {
  return w().pointerY();
}
float screenWidth() {
  return w().screenWidth;
}
float screenHeight() {
  return w().screenHeight;
}
}  // namespace Input

// Walks the hierarchy depth first with its own stack and keeps the enabled camera of greatest
// depth. The result is null when the walk meets none.
Camera* mainCamera() {
  Camera* best = nullptr;
  // Roots and children are pushed in reverse, so that the first of them is on top and the visit
  // follows hierarchy order.
  std::vector<GameObject*> stack(w().roots().rbegin(), w().roots().rend());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    // Skipping here also leaves out everything below the object, because its children are never
    // pushed.
    if (!o->activeSelf() || o->destroyed()) continue;
    // The strict comparison lets the earlier camera win a tie: with depths 0, 1, 1 in walk order,
    // the second is returned.
    if (auto* c = o->get<Camera>())
      if (c->enabled() && (!best || c->depth > best->depth)) best = c;
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
  }
  return best;
}

namespace Store {
void SetString(const std::string& key, const std::string& value) {
  if (auto* s = w().store()) s->setString(key, value);
}
// A missing key, a missing store and a stored empty text all read as "".
std::string GetString(const std::string& key) {
  auto* s = w().store();
  if (!s) return "";
  return s->getString(key).value_or("");
}
void SetInt(const std::string& key, int32_t value) {
  if (auto* s = w().store()) s->setInt(key, value);
}
int32_t GetInt(const std::string& key) {
  auto* s = w().store();
  if (!s) return 0;
  return s->getInt(key).value_or(0);
}
}  // namespace Store

namespace Ads {
bool isInitialized() {
  return w().ads() && w().ads()->isInitialized();
}
void initialize(const std::string& gameId, bool testMode) {
  if (w().ads()) w().ads()->initialize(gameId, testMode);
}
bool isReady() {
  return w().ads() && w().ads()->isReady();
}
void show() {
  if (w().ads()) w().ads()->show();
}
}  // namespace Ads

namespace Device {
void vibrate() {
  if (w().device()) w().device()->vibrate();
}
void openURL(const std::string& url) {
  if (w().device()) w().device()->openURL(url);
}
}  // namespace Device

namespace Screen {
void capture(const std::string& path, int superSize) {
  if (w().capture()) w().capture()->capture(w(), path, superSize);
}
}  // namespace Screen

namespace Sys {
// The error_code form reports a failure without throwing, and "." then stands for the directory.
std::string currentDirectory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : p.string();
}
bool directoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// create_directories returns false for a directory that already exists, so success is judged by
// the error code and a look at the result.
bool createDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return !ec && directoryExists(path);
}
LocalTime now() {
  if (w().fixedLocalTime) return *w().fixedLocalTime;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The C library counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
}  // namespace Sys

}  // namespace kb
