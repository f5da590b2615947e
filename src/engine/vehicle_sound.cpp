#include "engine/vehicle_sound.h"

#include <algorithm>
#include <cmath>

#include "engine/world.h"
#include "platform/reflect.h"
#include "platform/vehicle.h"

namespace kb {

void VehicleSound::reflect(Reflect& r) {
  r.field("engine", engine);
  r.field("tyres", tyres);
  r.field("gravel", gravel);
  r.field("sealedRoads", sealedRoads);
  r.field("dirtRoads", dirtRoads);
  r.field("baseRpm", baseRpm);
  r.field("idleRpm", idleRpm);
  r.field("shiftRpm", shiftRpm);
  r.field("engineVolume", engineVolume);
  r.field("tyreVolume", tyreVolume);
  r.field("tyreSpeed", tyreSpeed);
}

namespace {

void collectRoads(GameObject& group, bool sealed, std::vector<VehicleSound::Piece>& out) {
  std::vector<GameObject*> stack{&group};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (o->destroyed() || !o->activeSelf()) continue;
    for (int n = 0; Mesh* m = o->get<Mesh>(n); ++n) {
      if (m->shape != "road") continue;
      const Transform& t = o->transform();
      Vec3 scale = t.localScale();
      VehicleSound::Piece piece{t.position() + t.rotation().rotate(m->offset),
                                t.rotation().inverse(), 0.5f * std::fabs(m->size.x * scale.x),
                                0.5f * std::fabs(m->size.z * scale.z), sealed};
      if (piece.toLocal.x == 0 && piece.toLocal.z == 0) {
        // Rounding in the turn changes a flat distance by parts per million; the slack is far
        // more, so a point beyond the reach is surely off the piece.
        double hw = piece.halfWidth, hl = piece.halfLength;
        piece.reach2 = (hw * hw + hl * hl) * 1.001 + 1e-4;
      }
      out.push_back(piece);
    }
    for (GameObject* c : o->children()) stack.push_back(c);
  }
}

void findPieces(VehicleSound& s) {
  s.pieces.clear();
  for (auto* list : {&s.sealedRoads, &s.dirtRoads})
    for (size_t i = 0; i < list->items.size(); ++i)
      if (GameObject* g = list->items[i].get(); g && g->activeInHierarchy())
        collectRoads(*g, list == &s.sealedRoads, s.pieces);
  s.piecesAt = GameObject::hierarchyEpoch();
  s.lastSealed = 0;
}

bool onPiece(const VehicleSound::Piece& piece, const Vec3& p) {
  Vec3 d = p - piece.centre;
  if (piece.reach2 > 0) {
    double flat2 = static_cast<double>(d.x) * d.x + static_cast<double>(d.z) * d.z;
    if (std::isfinite(flat2) && std::isfinite(d.y) && flat2 > piece.reach2) return false;
  }
  Vec3 local = piece.toLocal.rotate(d);
  return !(std::fabs(local.x) > piece.halfWidth || std::fabs(local.z) > piece.halfLength);
}

// Moves `value` towards `target`, most of the way in `seconds`.
float ease(float value, float target, float dt, float seconds) {
  return value + (target - value) * (1 - std::exp(-dt / seconds));
}

void update(World& world, VehicleSound& s) {
  GameObject& o = s.gameObject();
  if (!s.enabled() || !o.activeInHierarchy()) return;
  const VehicleController* vc = o.get<VehicleController>();
  if (!vc) return;
  float dt = world.deltaTime();
  const float v = std::fabs(vc->speed);
  const float throttle = std::clamp(std::fabs(vc->throttle), 0.0f, 1.0f);

  // The gear whose range holds the speed; at a standstill the engine idles, and revs freely
  // with the throttle while the clutch slips.
  int g = 0;
  while (g + 1 < static_cast<int>(s.gears.size()) && v > s.gears[static_cast<size_t>(g)]) ++g;
  float top = s.gears.empty() ? 17 : std::max(s.gears[static_cast<size_t>(g)], 0.1f);
  float wanted = std::max(s.idleRpm, s.shiftRpm * v / top);
  if (g == 0) wanted = std::max(wanted, s.idleRpm + throttle * 450 * (1 - v / top));
  s.gear = g + 1;
  if (!s.settled) s.rpm = wanted;
  s.rpm = ease(s.rpm, wanted, dt, 0.12f);

  s.surface = surfaceAt(world, s, o.transform().position());
  float sealed = s.surface == "road" ? 1.0f : 0.0f;
  if (!s.settled) s.sealedMix = sealed;
  s.sealedMix = ease(s.sealedMix, sealed, dt, 0.2f);
  s.settled = true;

  if (SoundSource* e = s.engine.get()) {
    e->pitch = s.rpm / std::max(s.baseRpm, 1.0f);
    float load = 0.55f + 0.45f * throttle;
    e->volume = std::clamp(s.engineVolume * load * (0.8f + 0.2f * s.rpm / s.shiftRpm), 0.0f, 1.0f);
  }
  float roll = std::min(1.0f, v / std::max(s.tyreSpeed, 0.1f));
  float tyrePitch = std::clamp(0.6f + 0.4f * v / std::max(s.tyreSpeed, 0.1f), 0.5f, 2.0f);
  if (SoundSource* t = s.tyres.get()) {
    t->pitch = tyrePitch;
    t->volume = s.tyreVolume * roll * roll * s.sealedMix;
  }
  if (SoundSource* gr = s.gravel.get()) {
    gr->pitch = tyrePitch;
    float grass = s.surface == "grass" ? 0.75f : 1.0f;  // softer than a rutted track
    gr->volume = s.tyreVolume * roll * (1 - s.sealedMix) * grass;
  }
}

}  // namespace

std::string surfaceAt(World&, VehicleSound& s, const Vec3& p) {
  if (s.piecesAt != GameObject::hierarchyEpoch()) findPieces(s);
  // Any sealed piece under the point makes it a road, so the one found last time is tried
  // first: the bus mostly stays on one piece for many frames.
  if (s.lastSealed > 0 && onPiece(s.pieces[s.lastSealed - 1], p)) return "road";
  bool dirt = false;
  for (size_t i = 0; i < s.pieces.size(); ++i) {
    const VehicleSound::Piece& piece = s.pieces[i];
    if (!onPiece(piece, p)) continue;
    if (piece.sealed) {
      s.lastSealed = i + 1;
      return "road";
    }
    dirt = true;
  }
  return dirt ? "dirt" : "grass";
}

void updateVehicleSounds(World& world) {
  for (size_t i = 0; i < world.vehicleSounds.size(); ++i) update(world, *world.vehicleSounds[i]);
}

}  // namespace kb
