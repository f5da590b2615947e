#include "engine/vehicle_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
      // Transforms keep their world poses: asking again for a piece that did not move is cheap.
      const Vec3 position = o->transform().position();
      const Quat rotation = o->transform().rotation();
      Vec3 scale = o->transform().localScale();
      VehicleSound::Piece piece{position + rotation.rotate(m->offset), rotation.inverse(),
                                0.5f * std::fabs(m->size.x * scale.x),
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

// How far from its centre, on the flat, a piece placed in the grid is entered: beyond its
// reach by more than the rounding of the reach test, so no point the test lets by is left out.
double gridReach(const VehicleSound::Piece& piece) {
  return std::sqrt(piece.reach2) * (1 + 1e-5) + 1e-3;
}

// Below this size no difference of two coordinates overflows, so the reach test holds.
constexpr float kSane = 1e30f;
bool sane(const Vec3& v) {
  return std::fabs(v.x) < kSane && std::fabs(v.y) < kSane && std::fabs(v.z) < kSane;
}

bool placeable(const VehicleSound::Piece& piece) {
  return piece.reach2 > 0 && std::isfinite(piece.reach2) && sane(piece.centre);
}

constexpr double kWidest = 1e7;     // m across: a grid over more holds nothing
constexpr double kFewestCells = 8;  // m a side
constexpr double kCellsAcross = 128;

void placePieces(VehicleSound& s) {
  VehicleSound::Grid& g = s.grid;
  g = {};
  double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  bool any = false;
  for (const VehicleSound::Piece& piece : s.pieces) {
    if (!placeable(piece)) continue;
    double r = gridReach(piece);
    double ax = piece.centre.x - r, bx = piece.centre.x + r;
    double az = piece.centre.z - r, bz = piece.centre.z + r;
    x0 = any ? std::min(x0, ax) : ax, x1 = any ? std::max(x1, bx) : bx;
    z0 = any ? std::min(z0, az) : az, z1 = any ? std::max(z1, bz) : bz;
    any = true;
  }
  double across = std::max(x1 - x0, z1 - z0);
  if (!any || !(across < kWidest)) {
    for (uint32_t i = 0; i < s.pieces.size(); ++i) g.unplaced.push_back(i);
    return;
  }
  g.x0 = x0;
  g.z0 = z0;
  g.cell = std::max(kFewestCells, across / kCellsAcross);
  g.nx = static_cast<long>(std::floor((x1 - x0) / g.cell)) + 1;
  g.nz = static_cast<long>(std::floor((z1 - z0) / g.cell)) + 1;
  auto cells = [&](const VehicleSound::Piece& piece, auto&& each) {
    double r = gridReach(piece);
    long ax = std::clamp(static_cast<long>(std::floor((piece.centre.x - r - g.x0) / g.cell)), 0L,
                         g.nx - 1);
    long bx = std::clamp(static_cast<long>(std::floor((piece.centre.x + r - g.x0) / g.cell)), 0L,
                         g.nx - 1);
    long az = std::clamp(static_cast<long>(std::floor((piece.centre.z - r - g.z0) / g.cell)), 0L,
                         g.nz - 1);
    long bz = std::clamp(static_cast<long>(std::floor((piece.centre.z + r - g.z0) / g.cell)), 0L,
                         g.nz - 1);
    for (long z = az; z <= bz; ++z)
      for (long x = ax; x <= bx; ++x) each(static_cast<size_t>(z * g.nx + x));
  };
  g.first.assign(static_cast<size_t>(g.nx * g.nz) + 1, 0);
  for (const VehicleSound::Piece& piece : s.pieces)
    if (placeable(piece)) cells(piece, [&](size_t c) { ++g.first[c + 1]; });
  for (size_t c = 1; c < g.first.size(); ++c) g.first[c] += g.first[c - 1];
  g.items.resize(g.first.back());
  std::vector<uint32_t> fill(g.first.begin(), g.first.end() - 1);
  for (uint32_t i = 0; i < s.pieces.size(); ++i) {
    if (!placeable(s.pieces[i])) {
      g.unplaced.push_back(i);
      continue;
    }
    cells(s.pieces[i], [&](size_t c) { g.items[fill[c]++] = i; });
  }
}

bool samePieces(const std::vector<VehicleSound::Piece>& a,
                const std::vector<VehicleSound::Piece>& b) {
  auto bits = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](const auto& p, const auto& q) {
           return bits(p.centre, q.centre) && bits(p.toLocal, q.toLocal) &&
                  bits(p.halfWidth, q.halfWidth) && bits(p.halfLength, q.halfLength) &&
                  p.sealed == q.sealed && bits(p.reach2, q.reach2);
         });
}

void findPieces(VehicleSound& s) {
  std::vector<VehicleSound::Piece> found;
  for (auto* list : {&s.sealedRoads, &s.dirtRoads})
    for (size_t i = 0; i < list->items.size(); ++i)
      if (GameObject* g = list->items[i].get(); g && g->activeInHierarchy())
        collectRoads(*g, list == &s.sealedRoads, found);
  // The tree changes far more often than the roads: the grid is sorted again only for new ones.
  if (!samePieces(found, s.pieces) || s.piecesAt == 0) {
    s.pieces = std::move(found);
    placePieces(s);
  }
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

enum Surface { kRoad, kDirt, kGrass };
const char* const kSurfaceName[] = {"road", "dirt", "grass"};

Surface surfaceOf(VehicleSound& s, const Vec3& p) {
  if (s.piecesAt != GameObject::hierarchyEpoch()) findPieces(s);
  // Any sealed piece under the point makes it a road, so the one found last time is tried
  // first: the bus mostly stays on one piece for many frames.
  if (s.lastSealed > 0 && onPiece(s.pieces[s.lastSealed - 1], p)) return kRoad;
  bool dirt = false;
  auto on = [&](uint32_t i) {
    const VehicleSound::Piece& piece = s.pieces[i];
    if (!onPiece(piece, p)) return false;
    if (piece.sealed) {
      s.lastSealed = i + 1;
      return true;
    }
    dirt = true;
    return false;
  };
  const VehicleSound::Grid& g = s.grid;
  // Where the reach test itself would not hold (a point not finite, or far beyond any
  // road), every piece is looked at.
  if (!sane(p)) {
    for (uint32_t i = 0; i < s.pieces.size(); ++i)
      if (on(i)) return kRoad;
    return dirt ? kDirt : kGrass;
  }
  double cx = (p.x - g.x0) / g.cell, cz = (p.z - g.z0) / g.cell;
  if (cx >= 0 && cz >= 0 && cx < static_cast<double>(g.nx) && cz < static_cast<double>(g.nz)) {
    size_t c = static_cast<size_t>(static_cast<long>(cz) * g.nx + static_cast<long>(cx));
    for (uint32_t k = g.first[c]; k < g.first[c + 1]; ++k)
      if (on(g.items[k])) return kRoad;
  }
  for (uint32_t i : g.unplaced)
    if (on(i)) return kRoad;
  return dirt ? kDirt : kGrass;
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

  Surface under = surfaceOf(s, o.transform().position());
  s.surface = kSurfaceName[under];
  float sealed = under == kRoad ? 1.0f : 0.0f;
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
    float grass = under == kGrass ? 0.75f : 1.0f;  // softer than a rutted track
    gr->volume = s.tyreVolume * roll * (1 - s.sealedMix) * grass;
  }
}

}  // namespace

std::string surfaceAt(World&, VehicleSound& s, const Vec3& p) {
  return kSurfaceName[surfaceOf(s, p)];
}

void updateVehicleSounds(World& world) {
  for (size_t i = 0; i < world.vehicleSounds.size(); ++i) update(world, *world.vehicleSounds[i]);
}

}  // namespace kb
