/*
 * Goes through the levels once at start, so a level unlocked later shows only after the scene
 * loads again.
 */
#include "menus/uimanager.h"

#include "platform/reflect.h"
#include "play/progress.h"

void UIManager::reflect(kb::Reflect& r) {
  r.field("levelButtons", levelButtons);
  r.field("lckedImage", lckedImage);
}

void UIManager::Start() {
  // Must come before the loop, which then finds level 1 unlocked.
  progress::unlock(1);  // the first level is always open
  for (int k = 1; k <= kLevels; ++k) {
    if (!progress::isUnlocked(k)) continue;
    levelButtons[k - 1]->interactable = true;
    lckedImage[k - 1]->gameObject().SetActive(false);
  }
}

KB_REGISTER(UIManager);
