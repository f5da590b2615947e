#pragma once
// The developer panel (F1): the scene tree with active flags, time scale, master volume, the
// store's keys, the engine log, the screenshot tool's operations, renderer switches and the
// advertising service's state. Operations that change the game are queued and run between
// frames, never inside the UI pass.
#include <functional>
#include <vector>

namespace kb {
class World;
class HouseAds;
namespace gfx {
class Renderer;
}
}  // namespace kb

namespace kb::desk {

struct DevPanelState {
  bool open = false;
  int cameraId = 0;
  float fps = 0;
  double frameMs = 0;
};

void devPanel(World& world, DevPanelState& state, gfx::Renderer& renderer, HouseAds* ads,
              std::vector<std::function<void()>>& later);

}  // namespace kb::desk
