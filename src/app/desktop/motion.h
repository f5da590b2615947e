#pragma once
// What an Animator's `motion` looks like while any of its flags is on. The renderer adds it
// to the object's own transform on the game clock, so a paused game holds it still; the
// object's transform itself is never touched.
//   walk   a step bob with a little sway       bob    a slow float up and down
//   door   swung open 80 degrees about y       spin   a half turn a second about y
//   pulse  growing and shrinking a little      shake  a quick jitter
#include "app/desktop/mat4.h"
#include "platform/object.h"

namespace kb::gfx {

Mat4 motionOf(const GameObject& o, double gameTime);

}  // namespace kb::gfx
