#pragma once
// An on-screen pedal: while a finger (or the mouse) holds its button, the bus's throttle or
// brake is full on, through the same way in as the keys (engine/drive_input.h). What the
// pedal's own classes do with the press (the needle's animation) is theirs.
#include <string>

#include "platform/object.h"

namespace kb {

class World;

class Pedal : public Toggle {
 public:
  const char* kind() const override { return "Pedal"; }
  void reflect(Reflect& r) override;
  std::string input = "throttle";  // "throttle" or "brake"
};

// The pedals held now by any pointer: throttle 1 and brake 1 for those held, else 0.
struct HeldPedals {
  float throttle = 0, brake = 0;
};
HeldPedals heldPedals(const World& world);

}  // namespace kb
