#pragma once
// The progress writes of the store kill test, shared by the writer it kills and the test that
// checks what survived. Call i of a round is one store call through the game's progress keys;
// level keys are new on every call, the colour and the city level overwrite one key each.
#include <cstdint>

#include "play/progress.h"

namespace storewrites {

// Level numbers of a round start here, so rounds never share a level key.
inline constexpr int32_t kPerRound = 100000;
inline constexpr int32_t kMaxCalls = 3 * (kPerRound - 1);

inline void perform(int32_t round, int32_t i) {
  int32_t v = round * kPerRound + i / 3;
  switch (i % 3) {
    case 0:
      progress::unlock(v + 1);
      break;
    case 1:
      progress::setColor(v);
      break;
    default:
      progress::setLevelCity(-v);
      break;
  }
}

}  // namespace storewrites
