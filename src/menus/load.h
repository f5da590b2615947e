#pragma once
#include "platform/behaviour.h"

// The start-up screen; also the entry point of every advertisement request.
class load : public kb::Behaviour {
 public:
  KB_KIND(load)

  // The start-up screen that started last, process-wide. It keeps nothing of the screen's
  // scene, so a request through it still works after that scene has gone; before any
  // start-up screen has started, a request through it does nothing.
  struct Instance {
    bool set = false;
    void ShowAdvert() const;
    explicit operator bool() const { return set; }
  };
  static Instance instance;

  // Asks the advertising service whether an advertisement is ready and shows it if so.
  static void ShowAdvert();
};
