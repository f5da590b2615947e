#pragma once
// On-screen UI: where each element of the scene sits on the screen, and which button a
// pointer press or a key lands on. Shared by the headless world and the desktop renderer,
// so buttons behave the same with and without a window.
//
// Screen space is pixels with the origin at the top left, y down. A Rect places its object
// inside the parent's rectangle: `anchor` is a point of the parent (0..1, [0, 0] top left),
// `offset` moves the object's `pivot` (0..1 of its own size) away from that point, and
// `offset` and `size` are in pixels of a 1280x720 reference screen, scaled by
// min(width / 1280, height / 720) so the whole layout stays on any window shape. An object
// without a Rect covers its parent's rectangle; the root rectangle is the whole screen.
#include <string>
#include <vector>

#include "platform/object.h"

namespace kb {

class World;

namespace ui {

constexpr float kReferenceWidth = 1280, kReferenceHeight = 720;
// What is under an object tagged "hud" (the play HUD and the on-screen controls) is drawn and
// pressed this many times larger: the player's HUD size setting. Process-wide, 1 by default.
constexpr const char* kHudTag = "hud";
float& hudScale();

struct Box {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool operator==(const Box&) const = default;
};

// Reference pixels to screen pixels.
float screenScale(float screenW, float screenH);

// One drawable element: an active object carrying an enabled Image, Text or Button.
struct Element {
  GameObject* object = nullptr;
  Box box;
  float scale = 1;         // reference pixels to screen pixels here, with the objects' own scale
  float rotation = 0;      // degrees about the box centre, counter-clockwise on screen
  Image* image = nullptr;  // enabled ones only
  Text* text = nullptr;
  Button* button = nullptr;
  Button* owner = nullptr;  // the button this element belongs to: its own or an ancestor's
};

// Every element of the scene in draw order: scene order, parents before their children, so
// later elements are drawn over earlier ones.
std::vector<Element> elements(const World& world);

// The rectangle of one object on the screen (the screen itself for nullptr).
Box boxOf(const World& world, const GameObject* object);

// The button a press at (x, y) lands on. The topmost element with an Image or a Button under
// the point takes the press; it goes to the nearest enabled Button on that element or above
// it, so icons and labels inside a button press the button. A panel image over a button
// blocks it; text alone never blocks. Returns nullptr when nothing takes the press; may
// return an unusable button, which swallows the press.
Button* buttonAt(const World& world, float x, float y);

// The topmost usable button whose `key` is this key name ("Escape", "P", "Return").
Button* buttonForKey(const World& world, const std::string& key);

// Whether a button can be pressed now: interactable, enabled, its object active, not destroyed.
bool usable(const Button& button);

}  // namespace ui
}  // namespace kb
