/*
 * Reacts only to the object tagged "bus"; other contacts change nothing.
 */
#include "stops/cubeobjon.h"

void Cubeobjon::reflect(kb::Reflect& r) {
  r.field("cube1", cube1);
  r.field("obj", obj);
}

void Cubeobjon::OnTriggerEnter(kb::GameObject& other) {
  if (other.tag() != "bus") return;
  cube1->SetActive(true);
  obj->SetActive(false);
}

KB_REGISTER(Cubeobjon);
