#pragma once
// Services outside the scene: the key-value store, advertisements, device, capture, files, clock.
#include <cstdint>
#include <string>

namespace kb {

// Persistent key-value store. Every store is committed before the call returns.
namespace Store {
void SetString(const std::string& key, const std::string& value);
std::string GetString(const std::string& key);  // "" when absent
void SetInt(const std::string& key, int32_t value);
int32_t GetInt(const std::string& key);  // 0 when absent
}  // namespace Store

// Interstitial advertisements. Show returns at once; the game never waits for it.
namespace Ads {
bool isInitialized();
void initialize(const std::string& gameId, bool testMode);
bool isReady();
void show();
}  // namespace Ads

namespace Device {
void vibrate();
void openURL(const std::string& url);
}  // namespace Device

namespace Screen {
// Writes the current picture, superSize times the screen's size, as a PNG file.
void capture(const std::string& path, int superSize);
}  // namespace Screen

namespace Sys {
std::string currentDirectory();
bool directoryExists(const std::string& path);
bool createDirectory(const std::string& path);
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime now();  // the local clock
}  // namespace Sys

}  // namespace kb
