// Who may come in: the lock-out's arithmetic, the sessions' idle end, and
// the users, their passwords and the API tokens in a real SQLite store.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <sodium.h>

#include "api_tokens.h"
#include "login_guard.h"
#include "reading_store.h"
#include "sessions.h"
#include "talvik_home.h"
#include "web_tables.h"
#include "web_users.h"

namespace talvik::web {
namespace {

// The cases pin both borders. Failures 900 s apart still count together and 901 s apart do not;
// the lock runs 900 s from the fifth failure, so with that one at t0 + 40 it still holds at t0 +
// 939 and is over at t0 + 940.
TEST(WebLoginGuardTest, FiveFailuresWithinFifteenMinutesLockForFifteen) {
  constexpr std::int64_t t0 = 1'000'000;
  struct Case {
    const char* what;
    std::vector<std::int64_t> failures;
    std::int64_t now;
    std::optional<std::int64_t> until;
  };
  const Case cases[] = {
      {"four failures: not locked", {t0, t0 + 1, t0 + 2, t0 + 3}, t0 + 4, std::nullopt},
      {"five in a minute: locked from the fifth", {t0, t0 + 10, t0 + 20, t0 + 30, t0 + 40}, t0 + 41, t0 + 40 + 900},
      {"still locked a second before the end", {t0, t0 + 10, t0 + 20, t0 + 30, t0 + 40}, t0 + 939, t0 + 940},
      {"free at the end", {t0, t0 + 10, t0 + 20, t0 + 30, t0 + 40}, t0 + 940, std::nullopt},
      {"five spread over 15 min exactly: locked", {t0, t0 + 300, t0 + 600, t0 + 800, t0 + 900}, t0 + 901, t0 + 1800},
      {"five over 15 min and a second: not locked", {t0, t0 + 300, t0 + 600, t0 + 800, t0 + 901}, t0 + 902, std::nullopt},
  };
  // EXPECT and not ASSERT, so one wrong case does not hide the others; c.what names it in the
  // output.
  for (const Case& c : cases) EXPECT_EQ(LockedUntil(c.failures, c.now), c.until) << c.what;
}

TEST(WebSessionTest, ThirtyMinutesIdleEndAndTheCookieIsNotKept) {
  // libsodium has to be ready before Create draws its random bytes.
  ASSERT_TRUE(SodiumReady());
  SessionTable table;
  const std::string cookie = table.Create("anna", 1000);
  ASSERT_EQ(cookie.size(), 64u);  // 32 random bytes in hex
  // A second login of the same user gets a cookie of its own and leaves the first session alone.
  EXPECT_NE(cookie, table.Create("anna", 1000));
  // Exactly 1800 s idle, which is not yet more than kIdleS. The session is now last seen at 2800,
  // so the next use at 4600 is in time as well, and only 6401 is 1801 s late.
  const auto first = table.Touch(cookie, 1000 + kIdleS);  // used just in time: lives on
  ASSERT_TRUE(first);
  EXPECT_EQ(first->login, "anna");
  EXPECT_EQ(first->csrf.size(), 64u);
  EXPECT_TRUE(table.Touch(cookie, 1000 + 2 * kIdleS));
  EXPECT_FALSE(table.Touch(cookie, 1000 + 3 * kIdleS + 1));  // idle 30 min and a second
  EXPECT_FALSE(table.Touch(cookie, 1000 + 3 * kIdleS + 2));  // and gone
  // The time steps back from 6402 to 5000, so Expire returns at once, and it is End alone that
  // removes this session.
  const std::string other = table.Create("bob", 5000);
  table.End(other);
  EXPECT_FALSE(table.Touch(other, 5001));
  // Of the right length, so it passes Touch's size check and fails at the lookup.
  EXPECT_FALSE(table.Touch(std::string(64, '0'), 5001));
}

// Gives each test a fresh SQLite store with the web tables. Members are destroyed in reverse
// order, the database handle first, then the store, and last the home that holds the file, so keep
// their order.
class WebUsersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SodiumReady());
    StoreLocation location;
    location.file = home.Root() / "talvik.sqlite";
    store = std::make_unique<ReadingStore>(location);
    // These functions return an error text; an empty one means success.
    ASSERT_EQ(store->Open(), QString());
    db = store->Database();
    ASSERT_EQ(EnsureWebTables(db), QString());
    ASSERT_EQ(EnsureWebTables(db), QString());  // again: nothing changes
  }
  testing::TalvikHome home;
  std::unique_ptr<ReadingStore> store;
  QSqlDatabase db;
};

TEST_F(WebUsersTest, NoBuiltInUserAndAPasswordOnlyAsItsArgon2idHash) {
  QString error;
  EXPECT_TRUE(ListUsers(db, &error).empty());
  EXPECT_FALSE(CheckPassword(db, "admin", "admin"));
  // Nine characters but 17 bytes in UTF-8, so the limit of 10 has to count characters, not bytes.
  EXPECT_EQ(AddUser(db, "anna", Role::Operator, "короткий1"), QString::fromUtf8("пароль короче 10 символов"));
  EXPECT_EQ(AddUser(db, "anna", Role::Operator, "пароль-Анны"), QString());  // 11 letters, 20 bytes
  // The refused second attempt must change nothing: the checks below still find the first password
  // and the Operator role.
  EXPECT_EQ(AddUser(db, "anna", Role::Viewer, "another-password"), QString::fromUtf8("пользователь anna уже есть"));
  EXPECT_FALSE(AddUser(db, "an na", Role::Viewer, "another-password").isEmpty());
  EXPECT_TRUE(CheckPassword(db, "anna", "пароль-Анны"));
  EXPECT_FALSE(CheckPassword(db, "anna", "пароль-анны"));
  EXPECT_FALSE(CheckPassword(db, "nobody", "пароль-Анны"));
  EXPECT_EQ(UserRole(db, "anna"), Role::Operator);
  QSqlQuery q(db);
  // next() steps onto the first row, which value() needs. Anna is the only user, so the row is
  // hers.
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT password_hash FROM web_users")) && q.next());
  const QString hash = q.value(0).toString();
  EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$"))) << hash.toStdString();
  EXPECT_FALSE(hash.contains(QStringLiteral("Анны")));
  EXPECT_EQ(RemoveUser(db, "anna"), QString());
  EXPECT_FALSE(CheckPassword(db, "anna", "пароль-Анны"));
  // Removing a user who is gone is an error, not a silent success.
  EXPECT_FALSE(RemoveUser(db, "anna").isEmpty());
}

TEST_F(WebUsersTest, AnApiTokenIsKeptAsItsHashAndEndsWhenRevoked) {
  const IssuedToken issued = IssueToken(db, "billing", "local");
  ASSERT_EQ(issued.error, QString());
  ASSERT_EQ(issued.token.size(), 64u);
  EXPECT_EQ(TokenName(db, issued.token), "billing");
  // Well formed but not issued: the name comes back as nullopt, not as an empty string.
  EXPECT_EQ(TokenName(db, std::string(64, 'a')), std::nullopt);
  EXPECT_FALSE(IssueToken(db, "billing", "local").error.isEmpty());  // one token per name
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT token_hash FROM web_api_tokens")) && q.next());
  // The column holds TokenHash of the token and not the token, so a caller's token has to be
  // hashed before it is looked up.
  EXPECT_NE(q.value(0).toString().toStdString(), issued.token);
  EXPECT_EQ(q.value(0).toString().toStdString(), TokenHash(issued.token));
  EXPECT_EQ(RevokeToken(db, "billing"), QString());
  EXPECT_EQ(TokenName(db, issued.token), std::nullopt);
}

}  // namespace
}  // namespace talvik::web
