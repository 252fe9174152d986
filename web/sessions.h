#pragma once
// The sessions of logged-in users, in the server's memory: the cookie is 32
// random bytes (hex), of which only a hash is kept; each session has its own
// CSRF token for its forms; a session unused for kIdleS ends. A restart ends
// them all (everyone logs in again), which is the safe side.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace talvik::web {

inline constexpr std::int64_t kIdleS = 30 * 60;

// 32 random bytes as 64 hex digits.
std::string RandomToken();
// A token's hash (BLAKE2b, 32 bytes) as hex: what is kept of a secret.
std::string TokenHash(const std::string& token);
// Equal in constant time.
bool SameSecret(const std::string& a, const std::string& b);

struct Session {
  std::string login;
  std::string csrf;
  std::int64_t lastSeenS = 0;
};

class SessionTable {
 public:
  // The new session's cookie value.
  std::string Create(const std::string& login, std::int64_t nowS);
  // The session of a cookie value, its idle time restarted; nothing when
  // unknown or idle too long (then it is gone).
  std::optional<Session> Touch(const std::string& cookie, std::int64_t nowS);
  void End(const std::string& cookie);
  void EndAllOf(const std::string& login);
  std::size_t Size() const { return sessions_.size(); }

 private:
  void Expire(std::int64_t nowS);
  std::unordered_map<std::string, Session> sessions_;  // by TokenHash(cookie)
  std::int64_t lastSweepS_ = 0;
};

}  // namespace talvik::web
