#pragma once
#include "platform/behaviour.h"
#include "platform/ref.h"
#include "platform/sequence.h"
#include "play/gamestate.h"

// The start-up screen: readies the advertising service, covers the screen for 3 seconds while
// it asks for an advertisement, then shows its content. It is also the entry point of every
// advertisement request of the game.
class load : public kb::Behaviour {
 public:
  KB_KIND(load)

  // The start-up screen that started last, process-wide. Requests through it use nothing of
  // that screen, so they still work after its scene has gone; `screen` then reads as empty.
  // Before any start-up screen has started, a request through it does nothing.
  struct Instance {
    bool& set = gamestate::advertEntry;
    kb::Ref<load> screen;  // the screen itself while its scene is loaded
    void ShowAdvert() const { gamestate::showAdvert(); }
    explicit operator bool() const { return set; }
  };

  // Asks the advertising service whether an advertisement is ready and shows it if so.
  // Returns at once either way.
  static void ShowAdvert();

  void reflect(kb::Reflect& r) override;
  void Start() override;

  // Link buttons.
  void rateus();
  void quorvel();
  void tarvenix();
  void more();

 private:
  kb::Sequence wait();

  kb::Ref<kb::GameObject> loading;  // overlay, hidden after 3 s
  kb::Ref<kb::GameObject> play;     // the screen's content, shown after 3 s

 public:
  static Instance instance;
};
