/*
 * Keeps the page's accounts in the web_users table and checks passwords against the libsodium
 * hashes stored there. Every function that touches the store works on the caller's connection, and
 * the table must have been created first. Between calls only two things are kept, both in function
 * statics: the result of starting libsodium and the dummy hash. AddUser and CheckPassword ask
 * SodiumReady before any hashing.
 */
#include "web_users.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sodium.h>

#include <array>

namespace talvik::web {

namespace {

const char kLoginTaken[] = "пользователь %1 уже есть";
const char kNoSuchUser[] = "пользователя %1 нет";
const char kShortPassword[] = "пароль короче 10 символов";
const char kBadLogin[] = "имя пользователя: от 1 до 64 знаков из латинских букв, цифр, «.», «_», «-»";
const char kHashFailed[] = "не удалось вычислить хеш пароля (мало памяти?)";
const char kStoreError[] = "ошибка базы показаний: %1";

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. A Cyrillic
// letter takes two bytes but counts once, so ten of them (20 bytes) just meet the minimum length.
std::size_t CodePoints(const std::string& s) {
  std::size_t n = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

QString Now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Nothing means either no such login or a failed query; the caller cannot tell which.
std::optional<std::string> StoredHash(QSqlDatabase& db, const std::string& login) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT password_hash FROM web_users WHERE login = ?"));
  q.addBindValue(QString::fromStdString(login));
  if (!q.exec() || !q.next()) return std::nullopt;
  return q.value(0).toString().toStdString();
}

// A hash of a password nobody knows, checked for an unknown login.
const std::string& DummyHash() {
  // Made once, at the first call, and kept for the life of the process. The limits must stay equal
  // to AddUser's, or checking against this hash would cost a different time from checking a
  // user's.
  static const std::string hash = [] {
    char out[crypto_pwhash_STRBYTES] = {};
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    if (crypto_pwhash_str(out, reinterpret_cast<const char*>(random), sizeof random, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
      out[0] = '\0';  // no memory: every check fails, as it should for an unknown login
    return std::string(out);
  }();
  return hash;
}

}  // namespace

bool ValidLogin(const std::string& login) {
  if (login.empty() || login.size() > 64) return false;
  for (const char c : login) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool SodiumReady() {
  // sodium_init returns 0 on the first start, 1 when already started and -1 on failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

QString AddUser(QSqlDatabase& db, const std::string& login, Role role, const std::string& password) {
  if (!ValidLogin(login)) return QString::fromUtf8(kBadLogin);
  if (CodePoints(password) < kMinPasswordLength) return QString::fromUtf8(kShortPassword);
  if (!SodiumReady()) return QString::fromUtf8(kHashFailed);
  // This look-up gives the clear message for a taken login. Should it miss a row, the table's
  // primary key still refuses the insert, which then comes back as a store error.
  if (StoredHash(db, login)) return QString::fromUtf8(kLoginTaken).arg(QString::fromStdString(login));
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return QString::fromUtf8(kHashFailed);
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO web_users (login, role, password_hash, created_at) VALUES (?, ?, ?, ?)"));
  q.addBindValue(QString::fromStdString(login));
  q.addBindValue(QString::fromLatin1(RoleName(role)));
  q.addBindValue(QString::fromLatin1(hash));
  q.addBindValue(Now());
  // The bound value is already a separate QString copy, so the buffer can be wiped before the
  // insert runs.
  sodium_memzero(hash, sizeof hash);
  if (!q.exec()) return QString::fromUtf8(kStoreError).arg(q.lastError().text());
  return {};
}

QString RemoveUser(QSqlDatabase& db, const std::string& login) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("DELETE FROM web_users WHERE login = ?"));
  q.addBindValue(QString::fromStdString(login));
  if (!q.exec()) return QString::fromUtf8(kStoreError).arg(q.lastError().text());
  // Deleting an absent login is no SQL error; the row count alone tells.
  if (q.numRowsAffected() < 1) return QString::fromUtf8(kNoSuchUser).arg(QString::fromStdString(login));
  return {};
}

std::vector<UserRow> ListUsers(QSqlDatabase& db, QString* error) {
  std::vector<UserRow> rows;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT login, role, created_at FROM web_users ORDER BY login"))) {
    if (error) *error = QString::fromUtf8(kStoreError).arg(q.lastError().text());
    return rows;
  }
  // A role name that RoleFromName does not know is listed as Viewer, whereas UserRole returns
  // nothing for it.
  while (q.next())
    rows.push_back({q.value(0).toString().toStdString(),
                    RoleFromName(q.value(1).toString().toStdString()).value_or(Role::Viewer),
                    q.value(2).toString().toStdString()});
  return rows;
}

std::optional<Role> UserRole(QSqlDatabase& db, const std::string& login) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("SELECT role FROM web_users WHERE login = ?"));
  q.addBindValue(QString::fromStdString(login));
  if (!q.exec() || !q.next()) return std::nullopt;
  return RoleFromName(q.value(0).toString().toStdString());
}

bool CheckPassword(QSqlDatabase& db, const std::string& login, const std::string& password) {
  if (!SodiumReady()) return false;
  const std::optional<std::string> stored = ValidLogin(login) ? StoredHash(db, login) : std::nullopt;
  const std::string& hash = stored ? *stored : DummyHash();
  // Verified before looking at whether a user was found: returning early would skip the slow hash
  // and show by its speed which logins exist. The test of stored below refuses an unknown login
  // whatever the verify said.
  const bool match = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  return stored && match;
}

}  // namespace talvik::web
