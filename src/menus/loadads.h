#pragma once
#include "platform/behaviour.h"

// Requests an advertisement when its scene starts.
class loadads : public kb::Behaviour {
 public:
  KB_KIND(loadads)
  void Start() override;
};
