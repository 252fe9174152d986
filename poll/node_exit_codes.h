#pragma once
// How reading a node ended, as the number a program reading that node alone
// ends with (talvarc-cli's exit codes, which its help and manual list).
namespace talvik::poll {

inline constexpr int kExitAllRead = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCannotOpen = 3;
inline constexpr int kExitCallFailed = 4;
inline constexpr int kExitMeterSilent = 5;  // not one byte to the identification's first request
inline constexpr int kExitNotStored = 6;    // the jobs ran, their readings did not reach the store
inline constexpr int kExitSignalBase = 128;  // 130 for SIGINT, 143 for SIGTERM

}  // namespace talvik::poll
