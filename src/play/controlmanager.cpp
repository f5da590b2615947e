/*
 * Lets a play scene's buttons halt, continue or leave the game. Bindings reach the operations
 * through the names given in reflect. Pausing and resuming work on the clock and the volume, and
 * most of the others load a scene. Going to the next level also hands the new number over in
 * gamestate, which outlives the scene.
 */
#include "play/controlmanager.h"

#include "platform/reflect.h"
#include "platform/services.h"
#include "platform/vehicle.h"
#include "platform/world.h"
#include "play/gamestate.h"
#include "play/progress.h"
#include "play/settings.h"

void Controlmanager::reflect(kb::Reflect& r) {
  r.field("Pausepanel", Pausepanel);
  r.field("pause", pause);
  r.field("restart", restart);
  r.field("home", home);
  r.field("next", next);
  r.field("resume", resume);
  r.field("loding", loding);
  r.method("Pause", [this] { Pause(); });
  r.method("Resume", [this] { Resume(); });
  r.method("Restart", [this] { Restart(); });
  r.method("Restart2", [this] { Restart2(); });
  r.method("Home", [this] { Home(); });
  r.method("Next", [this] { Next(); });
  r.method("Next2", [this] { Next2(); });
  r.method("rateus", [this] { rateus(); });
}

void Controlmanager::Start() {
  player = kb::findWithTag("bus");
}

void Controlmanager::Pause() {
  gamestate::showAdvert();
  kb::Audio::setMasterVolume(0);
  // Scale 0 also holds timed sequences, so an opening still counting goes on after Resume.
  kb::Time::setTimeScale(0);
}

void Controlmanager::Resume() {
  player->need<kb::VehicleController>("player").Enable();
  kb::Time::setTimeScale(1);
  kb::Audio::setMasterVolume(1);
  Pausepanel->SetActive(false);
}

// The level set-up of the reloaded scene sets the volume back to 1.
void Controlmanager::Restart() {
  kb::Scenes::load("gameplay");
  // The scene is replaced at the end of the frame, so this line still runs; levelnum is untouched
  // and the same level returns.
  kb::Time::setTimeScale(1);
}

void Controlmanager::Restart2() {
  kb::Scenes::load("gameplay1");
  kb::Time::setTimeScale(1);
}

// The main menu sets time scale and volume when it starts.
void Controlmanager::Home() {
  kb::Scenes::load("Main");
}

void Controlmanager::Next() {
  nextLevel("gameplay");
}
void Controlmanager::Next2() {
  nextLevel("gameplay1");
}

// Levels 10 and 20 end a series: back to the menu, where completing level 10 has already
// unlocked level 11.
void Controlmanager::nextLevel(const char* playScene) {
  // The old scene keeps running during a background load, hence the mute and the loding object.
  kb::Time::setTimeScale(1);
  kb::Audio::setMasterVolume(0);
  loding->SetActive(true);
  const int32_t n = gamestate::levelnum;
  if (n == 10 || n == 20) {
    kb::Scenes::loadInBackground("Main");
    return;
  }
  const int32_t following = progress::next(n);
  // Other numbers, such as 0 at process start, unlock nothing but still take levelnum from
  // progress::next.
  if (n >= 1 && n <= 20) {
    progress::unlock(following);
    kb::Log::write(progress::levelValue(following));
  }
  gamestate::levelnum = following;
  kb::Scenes::loadInBackground(playScene);
}

void Controlmanager::rateus() {
  kb::Device::openURL(settings::kGameStorePage);
}

KB_REGISTER(Controlmanager);
