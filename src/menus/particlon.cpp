/*
 * Registers the class under its name, so scene data can attach it.
 */
#include "menus/particlon.h"

KB_REGISTER(Particlon);
