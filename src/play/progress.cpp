/*
 * Builds each level's store key from its number and sends every read and write straight to
 * kb::Store, keeping no copy in memory.
 */
#include "play/progress.h"

#include "platform/services.h"

namespace progress {

namespace {
constexpr const char* kColor = "color";
constexpr const char* kLevelCity = "levelcity";
}  // namespace

std::string levelKey(int32_t n) {
  return "level" + std::to_string(n);
}

void unlock(int32_t level) {
  kb::Store::SetString(levelKey(level), kUnlocked);
}

bool isUnlocked(int32_t level) {
  return levelValue(level) == kUnlocked;
}

std::string levelValue(int32_t level) {
  return kb::Store::GetString(levelKey(level));
}

int32_t color() {
  return kb::Store::GetInt(kColor);
}
void setColor(int32_t value) {
  kb::Store::SetInt(kColor, value);
}
void setLevelCity(int32_t value) {
  kb::Store::SetInt(kLevelCity, value);
}

// The addition is done unsigned because signed overflow is undefined in C++: 2147483647 gives
// -2147483648.
int32_t next(int32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
}

}  // namespace progress
