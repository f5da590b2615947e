/*
 * Runs the loading screen: Start publishes this screen through the shared instance, sets up
 * adverts if needed and starts the timed change from the loading cover to the play object.
 */
#include "menus/load.h"

#include "platform/reflect.h"
#include "platform/services.h"
#include "platform/world.h"
#include "play/settings.h"

load::Instance load::instance;

// The instance is process-wide, so its pointer to a screen must not survive a reset.
static const bool kInstanceResets =
    kb::registerProcessReset([] { load::instance.screen = nullptr; });

// With no advert ready this does nothing and does not retry; callers carry on either way.
void load::ShowAdvert() {
  if (kb::Ads::isReady()) kb::Ads::show();
}

void load::reflect(kb::Reflect& r) {
  r.field("loading", loading);
  r.field("play", play);
  r.method("rateus", [this] { rateus(); });
  r.method("quorvel", [this] { quorvel(); });
  r.method("tarvenix", [this] { tarvenix(); });
  r.method("more", [this] { more(); });
}

void load::Start() {
  instance.set = true;
  instance.screen = this;
  // The first screen to initialise the service decides its identifier for the whole run.
  if (!kb::Ads::isInitialized()) kb::Ads::initialize(settings::kStartupGameId, false);
  kb::Audio::setMasterVolume(1);
  kb::Time::setTimeScale(1);
  start(wait());
}

// The advert is tried at 1 s and the cover lifts at 1 + 2 = 3 s of game time.
kb::Sequence load::wait() {
  co_await kb::wait(1);
  ShowAdvert();
  co_await kb::wait(2);
  play->SetActive(true);
  loading->SetActive(false);
}

void load::rateus() {
  kb::Device::openURL(settings::kGameStorePage);
}
void load::quorvel() {
  kb::Device::openURL(settings::kFirstOtherGame);
}
void load::tarvenix() {
  kb::Device::openURL(settings::kSecondOtherGame);
}
void load::more() {
  kb::Device::openURL(settings::kDeveloperPage);
}

KB_REGISTER(load);
