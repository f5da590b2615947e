/*
 * Makes the class creatable by name from scene data.
 */
#include "menus/particle.h"

KB_REGISTER(particle);
