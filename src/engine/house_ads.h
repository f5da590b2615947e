#pragma once
// The desktop build's advertising service: interstitials for the studio's own games. Once
// initialised it prepares one advertisement, ready a few seconds later; showing it puts a
// full-screen card over the running game that the player may close after a few seconds, and
// the next one is prepared from the moment it closes. Times are real seconds, so a paused
// game (time scale 0) still gets its advertisement and can close it.
#include <string>

#include "engine/backends.h"

namespace kb {

class HouseAds : public AdBackend {
 public:
  static constexpr double kPrepareSeconds = 3;  // from initialise, or from the last close
  static constexpr double kCloseAfter = 3;      // the card's close button works after this

  // enabled false: the service initialises but never has an advertisement ready.
  explicit HouseAds(bool enabled = true) : enabled_(enabled) {}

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

 private:
  bool enabled_;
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
