/*
 * Tests each new press against the object's collider with a ray from the main camera, and moves
 * the object on a hit.
 */
#include "controls/steermove.h"

#include "platform/reflect.h"
#include "platform/world.h"

void Steermove::reflect(kb::Reflect& r) {
  r.field("coll", coll);
}

void Steermove::Start() {
  coll = gameObject().get<kb::BoxCollider>();
}

void Steermove::Update() {
  if (!kb::Input::pointerWentDown()) return;
  kb::Ref<kb::Camera> camera = kb::mainCamera();
  camera.setName("the main camera");
  kb::Ray ray = camera->ScreenPointToRay(kb::Input::pointerX(), kb::Input::pointerY(),
                                         kb::Input::screenWidth(), kb::Input::screenHeight());
  kb::RayHit hit;
  // kReach is both the limit of the test and the landing distance: a hit at 40 units still moves
  // the object to 100, and a collider first met beyond 100 is missed.
  if (coll->Raycast(ray, kReach, hit)) gameObject().transform().setPosition(ray.at(kReach));
}

KB_REGISTER(Steermove);
