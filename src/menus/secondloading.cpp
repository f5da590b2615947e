#include "menus/secondloading.h"

#include "platform/services.h"
#include "platform/world.h"
#include "play/settings.h"

kb::Ref<SecondLoading> SecondLoading::instance;

static const bool kInstanceResets =
    kb::registerProcessReset([] { SecondLoading::instance = nullptr; });

void SecondLoading::Start() {
  instance = this;
  // Whichever screen initialises first keeps its game id and mode for the whole run.
  if (!kb::Ads::isInitialized()) kb::Ads::initialize(settings::kSecondLoadingGameId, true);
  kb::Time::setTimeScale(1);
  start(Acha());
}

kb::Sequence SecondLoading::Acha() {
  co_await kb::wait(3);
  ShowAdvert();
  co_await kb::wait(1.5);
  kb::Scenes::load(0);
}

void SecondLoading::ShowAdvert() {
  if (kb::Ads::isReady()) kb::Ads::show();
}

KB_REGISTER(SecondLoading);
