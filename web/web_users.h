#pragma once
// The users of the web page, kept in the store: a login, a role and the
// password's Argon2id hash (libsodium's crypto_pwhash_str). No user exists
// until an administrator adds one; a password is never stored or shown.
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "roles.h"

namespace talvik::web {

inline constexpr std::size_t kMinPasswordLength = 10;  // characters (UTF-8 code points)

// Logins are 1..64 of A-Z a-z 0-9 . _ - (they reach the audit trail and the page).
bool ValidLogin(const std::string& login);

// Calls sodium_init once; false when libsodium cannot be used.
bool SodiumReady();

struct UserRow {
  std::string login;
  Role role = Role::Viewer;
  std::string createdAt;
};

// Empty on success, else the Russian reason (the login taken, a short
// password, a store error).
QString AddUser(QSqlDatabase& db, const std::string& login, Role role, const std::string& password);
QString RemoveUser(QSqlDatabase& db, const std::string& login);
std::vector<UserRow> ListUsers(QSqlDatabase& db, QString* error);

// The user's role when the login exists, else nothing.
std::optional<Role> UserRole(QSqlDatabase& db, const std::string& login);

// Whether the password is the user's. An unknown login costs the same time
// as a known one, so the answer's time tells nothing.
bool CheckPassword(QSqlDatabase& db, const std::string& login, const std::string& password);

}  // namespace talvik::web
