#pragma once
// Draws the scene's on-screen UI (engine/ui.h lays it out) with Dear ImGui draw lists: big
// rounded panels and buttons, readable labels with a shadow, and the sprites scene data
// names. Usable buttons stand out with a lip and a highlight and sink when pressed; unusable
// ones are flat, grey and faded.
//
// Sprites drawn here: panel (the default), circle, ring, lock, pause, play, next, home,
// restart, left, right, up, down, wheel, pedal, sound, sound_off, star, spinner, loading,
// camera, check, close, bus. Any other name is content/images/NAME.png when that file exists,
// else a panel. On a button an icon sits white on a plate of the image's colour; elsewhere it
// is drawn in that colour alone.
#include <imgui.h>

#include <map>
#include <string>

#include "app/desktop/hud_draw.h"
#include "engine/ui.h"

namespace kb {
class World;
}

namespace kb::desk {

ImU32 toImColor(const Color& c, float alphaScale = 1);

class UiPainter {
 public:
  void setFont(ImFont* font) {
    font_ = font;
    hud_.setFont(font);
  }
  void setContentDir(const std::string& dir) { contentDir_ = dir; }
  void setRenderer(const gfx::Renderer* r) { hud_.setRenderer(r); }
  void setColourBlind(bool on) { hud_.setColourBlind(on); }
  // The button the keyboard or pad focus rests on (nullptr: none shown), ringed when drawn.
  void setFocus(const Button* b) { focus_ = b; }
  // realTime drives spinners, so a paused game still shows its loading indicator turning.
  void draw(ImDrawList& dl, const World& world, double realTime);
  // One sprite in a box; `plate` puts it on a plate of the colour as a button's face.
  void sprite(ImDrawList& dl, const std::string& name, const ui::Box& box, const Color& color,
              float scale, double realTime, bool plate);
  // Centred, word-wrapped text with a soft shadow.
  void text(ImDrawList& dl, const std::string& s, const ui::Box& box, float size, ImU32 color);
  void releaseTextures();

 private:
  unsigned texture(const std::string& sprite);  // 0 when there is no such picture
  ImFont* font_ = nullptr;
  HudPainter hud_;
  const Button* focus_ = nullptr;
  std::string contentDir_;
  std::map<std::string, unsigned> textures_;
};

}  // namespace kb::desk
