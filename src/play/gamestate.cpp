#include "play/gamestate.h"

#include "platform/services.h"
#include "platform/world.h"

namespace gamestate {

namespace {
const bool kLevelnumKnown = kb::registerProcessInt("levelnum", &levelnum);
const bool kEntryResets = kb::registerProcessReset([] { advertEntry = false; });
}  // namespace

void showAdvert() {
  if (advertEntry && kb::Ads::isReady()) kb::Ads::show();
}

}  // namespace gamestate
