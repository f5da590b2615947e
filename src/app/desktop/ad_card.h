#pragma once
// The house advertisement's full-screen card: one of the studio's other games, a button to
// its store page, and a close button that counts down and works once the card may close.
// The game keeps running beneath; while the card shows it takes every press.
#include <imgui.h>

#include "engine/house_ads.h"
#include "engine/ui.h"

namespace kb::desk {

struct HouseGame {
  const char* title;
  const char* tagline;
  const char* url;
  float colour[3];  // the poster's main colour
};

const HouseGame& houseGame(int shownCount);

class AdCard {
 public:
  void draw(ImDrawList& dl, const HouseAds& ads, ImFont* font, float w, float h, double t);
  // A press while the card shows; returns the store address to open when the player pressed
  // the card's play button, else nullptr. Presses on the close button close a closable card.
  const char* press(HouseAds& ads, float x, float y, float w, float h);
  // The close and play buttons in screen pixels, for a w x h screen.
  static ui::Box closeBox(float w, float h);
  static ui::Box playBox(float w, float h);
};

}  // namespace kb::desk
