#pragma once
// The small notice the player sees once progress of this run could not be saved (a full
// disk, a store another program holds, a data directory the game may not write): the game
// plays on, and the player knows that what was won is not kept.
#include <imgui.h>

namespace kb {
class World;
}

namespace kb::desk {

// Draws "Progress could not be saved" near the top of a w x h screen while the world's
// store has unsaved writes; nothing otherwise.
void drawSaveNotice(ImDrawList& dl, const World& world, ImFont* font, float w, float h);

}  // namespace kb::desk
