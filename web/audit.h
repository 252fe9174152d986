#pragma once
// The audit trail: every login, failed login, refused (locked) login, logout
// and action of the web page, with who, when and from where. Never a password
// or a token.
#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace talvik::web {

// The events' names as stored.
inline constexpr const char* kEventLogin = "login";
inline constexpr const char* kEventLoginFailed = "login_failed";
inline constexpr const char* kEventLoginLocked = "login_locked";
inline constexpr const char* kEventLogout = "logout";
inline constexpr const char* kEventAcknowledge = "acknowledge";
inline constexpr const char* kEventPollRequested = "poll_requested";
inline constexpr const char* kEventUserAdded = "user_added";
inline constexpr const char* kEventUserRemoved = "user_removed";
inline constexpr const char* kEventTokenIssued = "token_issued";
inline constexpr const char* kEventTokenRevoked = "token_revoked";

// nowS: seconds since 1970. Returns false when the row could not be written.
bool Audit(QSqlDatabase& db, std::int64_t nowS, const std::string& login, const char* event, const std::string& detail,
           const std::string& remote);

// The times (seconds since 1970) of the login's failed logins at or after sinceS, oldest first.
std::vector<std::int64_t> FailedLoginTimes(QSqlDatabase& db, const std::string& login, std::int64_t sinceS);

}  // namespace talvik::web
