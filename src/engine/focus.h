#pragma once
// Menus from the keyboard and a gamepad: a focus that the arrows and the d-pad move between
// the buttons a press could reach now, and that Enter or the pad's A presses. Shared by the
// window (which draws the focus ring) and tests; the buttons run their bindings as a press.
#include <vector>

#include "platform/object.h"

namespace kb {

class World;

namespace ui {

class Focus {
 public:
  // The buttons the focus may rest on now: usable, and the topmost at their own middle (not
  // under a panel or another button), in draw order.
  static std::vector<Button*> candidates(const World& world);
  // Whether arrows and the d-pad move the focus now rather than drive: no vehicle is being
  // driven (a menu), or the game is stopped behind a panel (paused, level ended).
  static bool navigating(const World& world);

  // The focused button, or nullptr; a focus whose button can no longer be reached is dropped.
  Button* current(const World& world);
  // One step towards (dx, dy) on the screen (y down): the nearest reachable button that way.
  // With nothing focused, the first step focuses the button bound to Return, else the first.
  void move(const World& world, int dx, int dy);
  // Presses the focused button (down, click, up); false when there is none.
  bool press(World& world);
  // Shown once the keyboard or a pad moved it; a pointer press hides it again.
  bool visible() const { return visible_; }
  void hide() { visible_ = false; }

 private:
  ObjectId id_;
  bool visible_ = false;
};

}  // namespace ui
}  // namespace kb
