#pragma once
#include "platform/behaviour.h"
#include "platform/ref.h"
#include "platform/sequence.h"

// The second loading screen: initialises advertising in test mode when nobody has yet,
// requests one advertisement and moves on to the first scene of the game.
class SecondLoading : public kb::Behaviour {
 public:
  KB_KIND(SecondLoading)
  void Start() override;

  // Its own copy of the advertisement request: shows one if the service has one ready.
  static void ShowAdvert();

  // The second loading screen that started last; a handle, so it reads empty once its
  // scene has gone. Nothing reads it.
  static kb::Ref<SecondLoading> instance;

 private:
  kb::Sequence Acha();
};
