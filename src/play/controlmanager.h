#pragma once
#include "platform/behaviour.h"
#include "platform/ref.h"

// The button operations of a play scene's panels: pause, resume, restart, home, next level
// and rate. The pairs Restart/Restart2 and Next/Next2 serve "gameplay" and "gameplay1".
class Controlmanager : public kb::Behaviour {
 public:
  KB_KIND(Controlmanager)
  void reflect(kb::Reflect& r) override;
  void Start() override;

  void Pause();
  void Resume();
  void Restart();
  void Restart2();
  void Home();
  void Next();
  void Next2();
  void rateus();

 private:
  void nextLevel(const char* playScene);

  kb::Ref<kb::GameObject> Pausepanel;  // hidden by Resume
  kb::Ref<kb::GameObject> pause;
  kb::Ref<kb::GameObject> restart;
  kb::Ref<kb::GameObject> home;
  kb::Ref<kb::GameObject> next;
  kb::Ref<kb::GameObject> resume;
  kb::Ref<kb::GameObject> loding;  // shown while the next scene loads
  kb::Ref<kb::GameObject> player;  // the object tagged "bus", found at scene start
};
