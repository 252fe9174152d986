#pragma once
// The platform settings store of the programs (on Linux the INI file
// ~/.config/talvik/talvarc.ini): the window's line settings and the store's URL.
#include <cstdint>

namespace talvik {

inline constexpr const char* kSettingsOrganisation = "talvik";
inline constexpr const char* kSettingsApplication = "talvarc";
// A settings file that is not a regular file of at most this size is
// neither read nor written: the window starts from its defaults.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 64 * 1024;

}  // namespace talvik
