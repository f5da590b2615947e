/*
 * Only joins the class registry, through which scene data creates behaviours by name.
 */
#include "menus/removeadd.h"

KB_REGISTER(removeadd);
