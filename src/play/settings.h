#pragma once
// Settings fixed in the build: the link addresses and the advertising game identifiers.
namespace settings {

inline constexpr const char* kGameStorePage = "https://store.example.com/apps/kerbside";
inline constexpr const char* kDeveloperPage = "https://store.example.com/developer/kerbside-studio";
inline constexpr const char* kPrivacyPage = "https://kerbside.example.com/privacy";
inline constexpr const char* kFirstOtherGame = "https://store.example.com/apps/quorvel";
inline constexpr const char* kSecondOtherGame = "https://store.example.com/apps/tarvenix";

// Seven decimal digits each, passed as text; the two screens use different ones.
inline constexpr const char* kStartupGameId = "4829103";
inline constexpr const char* kSecondLoadingGameId = "4829117";

}  // namespace settings
