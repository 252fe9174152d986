#include "login_guard.h"

namespace talvik::web {

std::optional<std::int64_t> LockedUntil(const std::vector<std::int64_t>& failures, std::int64_t nowS) {
  std::optional<std::int64_t> until;
  // Any kMaxFailures failures in a row within the window lock from the last of them.
  for (std::size_t last = kMaxFailures - 1; last < failures.size(); ++last) {
    const std::int64_t first = failures[last - (kMaxFailures - 1)];
    if (failures[last] - first > kWindowS) continue;
    const std::int64_t end = failures[last] + kLockS;
    if (end > nowS && (!until || end > *until)) until = end;
  }
  return until;
}

}  // namespace talvik::web
