/*
 * Ignores contacts other than the bus and never hides `cube1` again.
 */
#include "stops/cubeon.h"

void Cubeon::OnTriggerEnter(kb::GameObject& other) {
  if (other.tag() == "bus") cube1->SetActive(true);
}

KB_REGISTER(Cubeon);
