#pragma once
// Fixed facts about the program. The identifier names the configuration folder and the
// keyring service that hold the user's data, so it must never change between versions.
namespace sorumika::app_info {

inline constexpr const char* kProductName = "SoruMika";
inline constexpr const char* kVersion = "0.2.0";
inline constexpr const char* kIdentifier = "app.sorumika.desktop";

}  // namespace sorumika::app_info
