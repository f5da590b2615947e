/*
 * Runs the main menu: Start begins a timed opening, and a level button stores its number, then
 * starts a sequence that ends in a scene load. Link buttons just open pages from settings.
 */
#include "menus/levels.h"

#include "menus/load.h"
#include "platform/reflect.h"
#include "platform/services.h"
#include "platform/world.h"
#include "play/settings.h"

void Levels::reflect(kb::Reflect& r) {
  r.field("load1", load1);
  r.field("load2", load2);
  r.field("play", play);
  r.method("LevelSelection", [this](int i) { LevelSelection(i); });
  r.method("LevelSelection2", [this](int i) { LevelSelection2(i); });
  r.method("rateus", [this] { rateus(); });
  r.method("more", [this] { more(); });
  r.method("Privacy", [this] { Privacy(); });
}

void Levels::Start() {
  kb::Audio::setMasterVolume(1);
  // Set before wait() starts: waits count game-clock seconds, so a scale of 0 left by an earlier
  // scene would hold the opening back.
  kb::Time::setTimeScale(1);
  start(wait());
}

kb::Sequence Levels::wait() {
  co_await kb::wait(1);
  load::instance.ShowAdvert();
  co_await kb::wait(2);
  play->SetActive(true);
  load1->SetActive(false);
}

// No gate on the number here: only unlocked buttons are usable.
void Levels::LevelSelection(int index) {
  // levelnum is a reference to gamestate::levelnum, so the number outlives this menu's scene.
  levelnum = index;
  start(level1());
}

void Levels::LevelSelection2(int index) {
  levelnum = index;
  start(level2());
}

kb::Sequence Levels::level1() {
  load2->SetActive(true);
  co_await kb::wait(1);
  co_await kb::wait(1);
  kb::Scenes::load("gameplay");
}

kb::Sequence Levels::level2() {
  load2->SetActive(true);
  co_await kb::wait(1);
  co_await kb::wait(1);
  kb::Scenes::load("gameplay1");
}

void Levels::rateus() {
  kb::Device::openURL(settings::kGameStorePage);
}
void Levels::more() {
  kb::Device::openURL(settings::kDeveloperPage);
}
void Levels::Privacy() {
  kb::Device::openURL(settings::kPrivacyPage);
}

KB_REGISTER(Levels);
