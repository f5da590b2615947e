/*
 * Registers the component, whose whole behaviour sits inline in its header.
 */
#include "stops/enable.h"

KB_REGISTER(enable);
