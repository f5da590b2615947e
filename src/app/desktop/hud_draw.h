#pragma once
// What the game draws over the 3D picture around the scene's own UI, from the state of the bus
// the main camera rides with: the way to the next stop (an arrow at the top centre that turns
// with the bearing along the route, the distance along it, an "Off route" warning with the
// arrow pulsing), the cab's dashboard (speedometer, steering wheel) when the camera sits in
// the cab, and the on-screen steering wheel of the steering-wheel mode. Reads the world only.
#include <imgui.h>

namespace kb {
class World;
class Guide;
class VehicleController;
namespace gfx {
class Renderer;
}
}  // namespace kb

namespace kb::desk {

class HudPainter {
 public:
  void setFont(ImFont* font) { font_ = font; }
  // The renderer of the picture beneath: it knows whether this is an evening run.
  void setRenderer(const gfx::Renderer* r) { renderer_ = r; }
  // The player's colour-blind setting: the guidance arrow sky blue, its off-route warning
  // yellow on black, told apart by brightness as well as hue.
  void setColourBlind(bool on) { colourBlind_ = on; }
  // Under the scene's UI: its panels cover the HUD.
  void draw(ImDrawList& dl, const World& world, double realTime);

 private:
  void guide(ImDrawList& dl, const Guide* g, const World& world, float s, double t, bool evening);
  void dashboard(ImDrawList& dl, const VehicleController& vc, const World& world, float s);
  void wheelControl(ImDrawList& dl, const VehicleController& vc, const World& world);
  ImFont* font_ = nullptr;
  const gfx::Renderer* renderer_ = nullptr;
  bool colourBlind_ = false;
};

}  // namespace kb::desk
