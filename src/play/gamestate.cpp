#include "play/gamestate.h"

#include "platform/services.h"
#include "platform/world.h"
#include "play/settings.h"

namespace gamestate {

namespace {
const bool kLevelnumKnown = kb::registerProcessInt("levelnum", &levelnum);
const bool kEntryResets = kb::registerProcessReset([] { advertEntry = false; });
// The front end's own advertisement card links to these.
const bool kLinksKnown = kb::registerLink("otherGame1", settings::kFirstOtherGame) &&
                         kb::registerLink("otherGame2", settings::kSecondOtherGame);
}  // namespace

void showAdvert() {
  if (advertEntry && kb::Ads::isReady()) kb::Ads::show();
}

}  // namespace gamestate
