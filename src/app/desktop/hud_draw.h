#pragma once
// What the game draws over the 3D picture around the scene's own UI, from the state of the bus
// the main camera rides with: the way to the next stop (an arrow at the top centre that turns
// with the bearing along the route, the distance along it, an "Off route" warning with the
// arrow pulsing), the cab's dashboard (speedometer, steering wheel) when the camera sits in
// the cab, and the on-screen steering wheel of the steering-wheel mode. Reads the world only.
#include <imgui.h>

namespace kb {
class World;
}

namespace kb::desk {

class HudPainter {
 public:
  void setFont(ImFont* font) { font_ = font; }
  // Under the scene's UI: its panels cover the HUD.
  void draw(ImDrawList& dl, const World& world, double realTime);

 private:
  void guide(ImDrawList& dl, const World& world, float s, double t, bool evening);
  void dashboard(ImDrawList& dl, const World& world, float s);
  void wheelControl(ImDrawList& dl, const World& world, float s);
  ImFont* font_ = nullptr;
};

}  // namespace kb::desk
