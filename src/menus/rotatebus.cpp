/*
 * Keeps no index of the current livery: the active flags of the three livery objects are the
 * state, and each step reads them, then sets all three. Scene data fills the references and binds
 * the four operations through the names listed in reflect. Select turns the showing livery into a
 * stored number before it swaps the panels.
 */
#include "menus/rotatebus.h"

#include "platform/reflect.h"
#include "play/progress.h"

void RotateBus::reflect(kb::Reflect& r) {
  r.field("redbus", redbus);
  r.field("blue", blue);
  r.field("white", white);
  r.field("carselect", carselect);
  r.field("levelspanel", levelspanel);
  r.field("home", home);
  r.method("Next", [this] { Next(); });
  r.method("prev", [this] { prev(); });
  r.method("Select", [this] { Select(); });
  r.method("Back", [this] { Back(); });
}

void RotateBus::Next() {
  // The else-if chain keeps one call to one step, since each branch changes flags that a later
  // test would read. With no livery showing, nothing changes.
  if (redbus->activeSelf()) {
    blue->SetActive(true);
    redbus->SetActive(false);
    white->SetActive(false);
  } else if (blue->activeSelf()) {
    white->SetActive(true);
    redbus->SetActive(false);
    blue->SetActive(false);
  } else if (white->activeSelf()) {
    redbus->SetActive(true);
    white->SetActive(false);
    blue->SetActive(false);
  }
}

void RotateBus::prev() {
  if (redbus->activeSelf()) {
    white->SetActive(true);
    blue->SetActive(false);
    redbus->SetActive(false);
  } else if (white->activeSelf()) {
    blue->SetActive(true);
    redbus->SetActive(false);
    white->SetActive(false);
  } else if (blue->activeSelf()) {
    blue->SetActive(false);
    redbus->SetActive(true);
    white->SetActive(false);
  }
}

void RotateBus::Select() {
  if (redbus->activeSelf()) {
    // Stored numbers start at 1 and follow the order of Next: red 1, blue 2, white 3.
    progress::setColor(1);
  } else if (blue->activeSelf()) {
    progress::setColor(2);
  } else if (white->activeSelf()) {
    progress::setColor(3);
  } else {
    return;  // nothing showing: the garage stays open
  }
  levelspanel->SetActive(true);
  carselect->SetActive(false);
}

void RotateBus::Back() {
  home->SetActive(true);
  carselect->SetActive(false);
}

KB_REGISTER(RotateBus);
