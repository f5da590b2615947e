#pragma once
#include "platform/behaviour.h"

// A class the scenes may carry; it has no fields and does nothing.
class SplineMove : public kb::Behaviour {
 public:
  KB_KIND(SplineMove)
};
