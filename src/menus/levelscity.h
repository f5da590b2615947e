#pragma once
#include <cstdint>

#include "platform/behaviour.h"
#include "platform/object.h"
#include "platform/ref.h"

// The city level panel: ten buttons that record the city level and load "gameplay" in the
// background. They leave Levels::levelnum as it is.
class Levelscity : public kb::Behaviour {
 public:
  KB_KIND(Levelscity)
  void reflect(kb::Reflect& r) override;

  void PanelActive();
  void level1city() { cityLevel(1); }
  void level2city() { cityLevel(2); }
  void level3city() { cityLevel(3); }
  void level4city() { cityLevel(4); }
  void level5city() { cityLevel(5); }
  void level6city() { cityLevel(6); }
  void level7city() { cityLevel(7); }
  void level8city() { cityLevel(8); }
  void level9city() { cityLevel(9); }
  void level10city() { cityLevel(10); }

  // Process-wide, like levelnum below; nothing reads or writes it.
  static bool Levelpanelactive;
  kb::Ref<kb::GameObject> Levelpanel;
  kb::Ref<kb::GameObject> load;  // the panel's loading overlay
  // Process-wide; the city level pressed last, 0 at start. Nothing reads it.
  static int32_t levelnum;

 private:
  void cityLevel(int32_t n);
};
