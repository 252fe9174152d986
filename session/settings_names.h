#pragma once
// The platform settings store of the programs (on Linux the INI file
// ~/.config/talvik/talvarc.ini): the window's line settings and the store's URL.
namespace talvik {

inline constexpr const char* kSettingsOrganisation = "talvik";
inline constexpr const char* kSettingsApplication = "talvarc";

}  // namespace talvik
