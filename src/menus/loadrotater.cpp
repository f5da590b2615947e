/*
 * Reads the world angles back each frame and lowers only z: a 0.1 s frame takes off 4 degrees.
 */
#include "menus/loadrotater.h"

#include "platform/world.h"

void Loadrotater::Update() {
  kb::Transform& t = gameObject().transform();
  kb::Vec3 e = t.eulerAngles();
  t.setEulerAngles({e.x, e.y, e.z - 40 * kb::Time::deltaTime()});
}

KB_REGISTER(Loadrotater);
