#pragma once
// State the whole game shares and that outlives every scene: the current level number and the
// advertisement entry point. The menus, the play scenes and the stops all read it, and it
// lives here so that none of them reaches into another's classes for it (Levels::levelnum
// and load::instance name these).
#include <cstdint>

namespace gamestate {

// The current level number, 1-based; 0 at process start ("levelnum").
inline int32_t levelnum = 0;

// Set once a start-up screen has started; before that, advertisement requests do nothing.
inline bool advertEntry = false;

// Asks the advertising service whether an advertisement is ready and shows it if so, once
// the entry point is set. Returns at once either way.
void showAdvert();

}  // namespace gamestate
