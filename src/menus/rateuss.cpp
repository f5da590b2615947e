/*
 * Exposes one operation by name for scene data to bind, which opens the store address kept in the
 * settings.
 */
#include "menus/rateuss.h"

#include "platform/reflect.h"
#include "platform/services.h"
#include "play/settings.h"

void Rateuss::reflect(kb::Reflect& r) {
  r.method("rateus", [this] { rateus(); });
}

void Rateuss::rateus() {
  kb::Device::openURL(settings::kGameStorePage);
}

KB_REGISTER(Rateuss);
