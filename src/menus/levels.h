#pragma once
#include <cstdint>

#include "platform/behaviour.h"

// The main menu: level buttons, link buttons and the current level number.
class Levels : public kb::Behaviour {
 public:
  KB_KIND(Levels)
  // The current level number, 1-based; process-wide, 0 at process start.
  static int32_t levelnum;
};
