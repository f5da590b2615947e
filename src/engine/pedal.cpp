#include "engine/pedal.h"

#include "engine/world.h"
#include "platform/reflect.h"

namespace kb {

void Pedal::reflect(Reflect& r) {
  r.field("input", input);
}

HeldPedals heldPedals(const World& world) {
  HeldPedals h;
  // Each held pointer holds at most one button: the pedals are found through the pointers,
  // never by walking the scene.
  for (const Pointer& p : world.input().pointers()) {
    if (!p.held) continue;
    GameObject* o = world.resolve(p.button);
    Pedal* pedal = o ? o->get<Pedal>() : nullptr;
    if (!pedal || !pedal->enabled() || !o->activeInHierarchy()) continue;
    if (pedal->input == "throttle") h.throttle = 1;
    if (pedal->input == "brake") h.brake = 1;
  }
  return h;
}

}  // namespace kb
