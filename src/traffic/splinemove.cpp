/*
 * Registers the empty SplineMove kind, so that scenes can name it.
 */
#include "traffic/splinemove.h"

KB_REGISTER(SplineMove);
