#pragma once
// Saved progress: every key the game stores, in one place. No other file spells a key.
#include <cstdint>
#include <string>

namespace progress {

inline constexpr const char* kUnlocked = "unlocked";  // the only value a level key holds

// "level" followed by n in decimal, no leading zeros: "level1", "level10".
std::string levelKey(int32_t n);
void unlock(int32_t level);             // stores "unlocked" under levelKey(level)
bool isUnlocked(int32_t level);         // exactly "unlocked"; anything else or absent is locked
std::string levelValue(int32_t level);  // what the key holds, "" when absent

int32_t color();  // the garage's livery: 1 red, 2 blue, 3 white; 0 when never chosen
void setColor(int32_t value);
void setLevelCity(int32_t value);  // the city level button pressed last

// n + 1 for every 32-bit n: the largest number wraps to the smallest instead of overflowing.
int32_t next(int32_t n);

}  // namespace progress
