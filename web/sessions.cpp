/*
 * Keeps the logins in memory under the hash of their cookie. Create hands out the cookie itself,
 * Touch finds the session again and restarts its idle time, and both first call Expire, which
 * sweeps out idle sessions at most once a minute. The caller supplies the time in seconds.
 */
#include "sessions.h"

#include <sodium.h>

#include <iterator>

namespace talvik::web {

std::string RandomToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // Two digits a byte and the closing zero that sodium_bin2hex writes: 65 chars.
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

std::string TokenHash(const std::string& token) {
  unsigned char hash[32];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
  char hex[2 * sizeof hash + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

// Sizes are compared first because sodium_memcmp reads a.size() bytes of both. Two empty strings
// do not match.
bool SameSecret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string SessionTable::Create(const std::string& login, std::int64_t nowS) {
  Expire(nowS);
  const std::string cookie = RandomToken();
  sessions_[TokenHash(cookie)] = Session{login, RandomToken(), nowS};
  return cookie;
}

std::optional<Session> SessionTable::Touch(const std::string& cookie, std::int64_t nowS) {
  Expire(nowS);
  if (cookie.size() != 64) return std::nullopt;
  const auto it = sessions_.find(TokenHash(cookie));
  if (it == sessions_.end()) return std::nullopt;
  // The last sweep may be up to a minute old, so the age is checked here too: 1800 s idle still
  // lives, 1801 s does not.
  if (nowS - it->second.lastSeenS > kIdleS) {
    sessions_.erase(it);
    return std::nullopt;
  }
  it->second.lastSeenS = nowS;
  return it->second;
}

void SessionTable::End(const std::string& cookie) { sessions_.erase(TokenHash(cookie)); }

void SessionTable::EndAllOf(const std::string& login) {
  std::erase_if(sessions_, [&](const auto& entry) { return entry.second.login == login; });
}

void SessionTable::Expire(std::int64_t nowS) {
  if (nowS - lastSweepS_ < 60) return;
  lastSweepS_ = nowS;
  std::erase_if(sessions_, [&](const auto& entry) { return nowS - entry.second.lastSeenS > kIdleS; });
}

}  // namespace talvik::web
