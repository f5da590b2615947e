#include "menus/levels.h"

#include "platform/world.h"

int32_t Levels::levelnum = 0;

static const bool kLevelnumKnown = kb::registerProcessInt("levelnum", &Levels::levelnum);

KB_REGISTER(Levels);
