#pragma once
// The lock-out of a login guessed at: after kMaxFailures failed logins within
// kWindowS, that login waits kLockS from its last failure, whatever password
// comes meanwhile (a locked attempt is refused, not counted as a failure, so
// it does not prolong the wait). The failures are the audit trail's, so a
// restart of the server forgets nothing.
#include <cstdint>
#include <optional>
#include <vector>

namespace talvik::web {

inline constexpr int kMaxFailures = 5;
inline constexpr std::int64_t kWindowS = 15 * 60;
inline constexpr std::int64_t kLockS = 15 * 60;

// When the login may try again (seconds since 1970), nothing when it may now.
// failures: the times of its failed logins since now - kWindowS - kLockS, oldest first.
std::optional<std::int64_t> LockedUntil(const std::vector<std::int64_t>& failures, std::int64_t nowS);

}  // namespace talvik::web
