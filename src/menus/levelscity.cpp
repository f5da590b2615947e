/*
 * Drives the city level panel: one button opens it, and the ten level buttons all go through
 * cityLevel, which records the choice and requests the play scene.
 */
#include "menus/levelscity.h"

#include "platform/reflect.h"
#include "platform/world.h"
#include "play/progress.h"

bool Levelscity::Levelpanelactive = false;
int32_t Levelscity::levelnum = 0;

// Both statics outlive a scene, so a process reset has to put them back to their starting values
// by hand.
static const bool kCityResets = kb::registerProcessReset([] {
  Levelscity::Levelpanelactive = false;
  Levelscity::levelnum = 0;
});

void Levelscity::reflect(kb::Reflect& r) {
  r.field("Levelpanel", Levelpanel);
  r.field("load", load);
  r.method("PanelActive", [this] { PanelActive(); });
  r.method("level1city", [this] { level1city(); });
  r.method("level2city", [this] { level2city(); });
  r.method("level3city", [this] { level3city(); });
  r.method("level4city", [this] { level4city(); });
  r.method("level5city", [this] { level5city(); });
  r.method("level6city", [this] { level6city(); });
  r.method("level7city", [this] { level7city(); });
  r.method("level8city", [this] { level8city(); });
  r.method("level9city", [this] { level9city(); });
  r.method("level10city", [this] { level10city(); });
}

void Levelscity::PanelActive() {
  Levelpanel->SetActive(true);
}

// The overlay goes up before the load request because the menu keeps running meanwhile.
// level7city(), for example, stores 7 in levelnum and in progress, then requests "gameplay".
void Levelscity::cityLevel(int32_t n) {
  levelnum = n;
  load->SetActive(true);
  kb::Time::setTimeScale(1);
  progress::setLevelCity(n);
  kb::Scenes::loadInBackground("gameplay");  // the menu runs on until the scene is ready
}

KB_REGISTER(Levelscity);
