#pragma once
// The desktop build's advertising service: interstitials for the studio's own games. Once
// initialised it prepares one advertisement, ready a few seconds later; showing it puts a
// full-screen card over the running game that the player may close after a few seconds, and
// the next one is prepared from the moment it closes. Times are real seconds, so a paused
// game (time scale 0) still gets its advertisement and can close it.
//
// Fair to the player: none is ready in the first minute of a session, and after one has shown
// the next is ready no sooner than two minutes later, however often the game asks.
#include <string>

#include "engine/backends.h"

namespace kb {

// How often one may be ready, real seconds: none before `first` seconds of the session (from
// the service's creation), then at most one every `every` seconds (from each show).
struct HouseAdsCap {
  double first = 60;
  double every = 120;
};

class HouseAds : public AdBackend {
 public:
  static constexpr double kPrepareSeconds = 3;  // from initialise, or from the last close
  static constexpr double kCloseAfter = 3;      // the card's close button works after this

  using Cap = HouseAdsCap;
  static constexpr Cap kNoCap{0, 0};  // scripted runs that look at the card itself

  // enabled false: the service initialises but never has an advertisement ready.
  explicit HouseAds(bool enabled = true, Cap cap = Cap{}) : enabled_(enabled), cap_(cap) {}

  // The first initialisation holds for the run; later calls change nothing.
  bool isInitialized() override { return initialized_; }
  void initialize(const std::string& gameId, bool testMode) override;
  bool isReady() override;
  void show() override;  // shows only an advertisement that is ready
  void update(double realDt) override;

  bool showing() const { return showing_; }
  bool closable() const { return showing_ && now_ - shownAt_ >= kCloseAfter - 1e-9; }
  double secondsUntilClosable() const;
  bool close();  // false while not closable
  bool testMode() const { return testMode_; }
  const std::string& gameId() const { return gameId_; }
  int shownCount() const { return shown_; }  // which house game the card promotes rotates with it
  bool enabled() const { return enabled_; }
  const Cap& cap() const { return cap_; }
  double secondsUntilReady() const;  // while initialised, enabled and not showing; else 0

 private:
  bool enabled_;
  Cap cap_;
  bool initialized_ = false;
  bool testMode_ = false;
  std::string gameId_;
  bool showing_ = false;
  double now_ = 0;
  double readyAt_ = 0;
  double shownAt_ = 0;
  int shown_ = 0;
};

}  // namespace kb
