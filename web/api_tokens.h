#pragma once
// Read-only API tokens an administrator issues for a centre's own tools: the
// token is shown once when issued; the store keeps only its hash.
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace talvik::web {

struct IssuedToken {
  std::string token;  // shown once
  QString error;      // empty on success
};
IssuedToken IssueToken(QSqlDatabase& db, const std::string& name, const std::string& issuedBy);
QString RevokeToken(QSqlDatabase& db, const std::string& name);
// The token's name when it is a valid token.
std::optional<std::string> TokenName(QSqlDatabase& db, const std::string& token);

struct TokenRow {
  std::string name, issuedBy, createdAt;
};
std::vector<TokenRow> ListTokens(QSqlDatabase& db);

}  // namespace talvik::web
