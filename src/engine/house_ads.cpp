/*
 * Times one advertisement at a time on a clock that advances only through update. Initialising or
 * closing starts the preparation, and showing starts both the closing delay and the wait before
 * the next.
 */
#include "engine/house_ads.h"

#include <algorithm>

namespace kb {

void HouseAds::initialize(const std::string& gameId, bool testMode) {
  if (initialized_) return;
  initialized_ = true;
  gameId_ = gameId;
  testMode_ = testMode;
  readyAt_ = now_ + kPrepareSeconds;
}

double HouseAds::secondsUntilReady() const {
  if (!enabled_ || !initialized_ || showing_) return 0;
  double at = std::max(readyAt_, cap_.first);
  // Shown at 60 and closed at 70 with the default cap: max(73, 60, 180) gives 180.
  if (shown_ > 0) at = std::max(at, shownAt_ + cap_.every);
  return std::max(0.0, at - now_);
}

bool HouseAds::isReady() {
  return enabled_ && initialized_ && !showing_ && secondsUntilReady() <= 1e-9;
}

void HouseAds::show() {
  if (!isReady()) return;
  showing_ = true;
  shownAt_ = now_;
  ++shown_;
}

void HouseAds::update(double realDt) {
  now_ += std::max(0.0, realDt);
}

double HouseAds::secondsUntilClosable() const {
  return showing_ ? std::max(0.0, kCloseAfter - (now_ - shownAt_)) : 0;
}

bool HouseAds::close() {
  if (!closable()) return false;
  showing_ = false;
  readyAt_ = now_ + kPrepareSeconds;
  return true;
}

}  // namespace kb
