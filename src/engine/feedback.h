#pragma once
// Short reactions the player sees around the rules of play: a struck hazard wobbles where it
// stands. Read by the renderer; the objects themselves never move for it.
#include "platform/object.h"

namespace kb {

class World;

// Degrees the object's meshes lean about its base now; 0 when nothing struck it lately.
float wobbleDegrees(const World& world, ObjectId id);

}  // namespace kb
