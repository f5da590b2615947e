#pragma once
// The bus as it sounds: the engine loop's pitch and volume follow engine speed and throttle
// through the gears, and the tyres follow road speed and what they roll on (a sealed road, a
// dirt track, grass). An engine component on the vehicle; the game's classes never touch it.
#include <string>
#include <vector>

#include "platform/object.h"

namespace kb {

class World;
class VehicleController;

class VehicleSound : public Toggle {
 public:
  const char* kind() const override { return "VehicleSound"; }
  void reflect(Reflect& r) override;
  Ref<SoundSource> engine;  // a loop recorded at baseRpm
  Ref<SoundSource> tyres;   // rolling on a sealed road, recorded at tyreSpeed
  Ref<SoundSource> gravel;  // rolling on dirt or grass, recorded at tyreSpeed
  // Objects whose "road" meshes are sealed roads, and those whose roads are dirt tracks;
  // anywhere else is grass.
  RefList<GameObject> sealedRoads;
  RefList<GameObject> dirtRoads;
  float baseRpm = 900;
  float idleRpm = 650;
  float shiftRpm = 1900;                      // each gear runs up to this
  std::vector<float> gears{3.5f, 7, 11, 17};  // m/s at shiftRpm in each gear (not scene data)
  float engineVolume = 0.5f;                  // at full throttle and shiftRpm
  float tyreVolume = 0.45f;                   // at tyreSpeed and above
  float tyreSpeed = 10;                       // m/s

  // Read back.
  float rpm = 0;
  int gear = 1;
  std::string surface;  // "road", "dirt" or "grass"
  // Engine side: the road pieces as of that epoch, and the smoothed mix.
  struct Piece {
    Vec3 centre;
    Quat toLocal;
    float halfWidth, halfLength;
    bool sealed;
    // Turned about y alone, a piece can only hold points within this (squared, flat) distance
    // of its centre; 0: tilted, always looked at in full.
    double reach2 = 0;
  };
  std::vector<Piece> pieces;
  // The pieces turned about y alone, by the cells of a flat grid that their reach overlaps:
  // a point can lie only on those of its cell, and on the ones `unplaced` (tilted, or too far
  // out), which are always looked at.
  struct Grid {
    double x0 = 0, z0 = 0, cell = 1;
    long nx = 0, nz = 0;
    std::vector<uint32_t> first;  // per cell, where its pieces begin in `items`; one more
    std::vector<uint32_t> items;  // indices into `pieces`, in their order
    std::vector<uint32_t> unplaced;
  } grid;
  uint64_t piecesAt = 0;
  size_t lastSealed = 0;  // 1 + the sealed piece the bus was last found on; 0: none
  float sealedMix = 1;
  bool settled = false;
};

// The surface under a point: "road", "dirt" or "grass".
std::string surfaceAt(World& world, VehicleSound& s, const Vec3& p);
void updateVehicleSounds(World& world);

}  // namespace kb
