#include "menus/load.h"

#include "platform/services.h"
#include "platform/world.h"

load::Instance load::instance;

static const bool kInstanceResets = kb::registerProcessReset([] { load::instance = {}; });

void load::Instance::ShowAdvert() const {
  if (set) load::ShowAdvert();
}

void load::ShowAdvert() {
  if (kb::Ads::isReady()) kb::Ads::show();
}

KB_REGISTER(load);
