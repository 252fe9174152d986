#pragma once
// Where the readings are kept: the SQLite file <root>/talvik.sqlite unless a
// PostgreSQL URL is given (--db, then $TALVIK_DB, then the settings file).
// A password never comes from a URL: libpq takes it from ~/.pgpass or
// $PGPASSWORD, so it shows in no process list and in no log.
#include <QString>

#include <filesystem>
#include <optional>

namespace talvik {

enum class StoreDriver { Sqlite, Postgres };

struct StoreLocation {
  StoreDriver driver = StoreDriver::Sqlite;
  std::filesystem::path file;  // SQLite
  QString host;                // PostgreSQL
  int port = 5432;
  QString user;
  QString database;
  // For messages: the file, or the URL without any password.
  QString Describe() const;
};

// Where the given URL came from, for the message that refuses it.
enum class UrlSource { CommandLine, Environment, Settings };

struct StoreChoice {
  std::optional<StoreLocation> location;  // empty: refused, see error
  QString error;                          // Russian, names the source
};

// <root>/talvik.sqlite.
std::filesystem::path DefaultStoreFile();

// "postgresql://user@host:5432/talvik" (or postgres://); "sqlite:PATH" or a
// plain path names a SQLite file. A password in the URL is refused.
StoreChoice ParseStoreUrl(const QString& url, UrlSource source);

// --db (empty when not given), else $TALVIK_DB, else the settings file's
// store/url, else the default SQLite file.
StoreChoice ChooseStoreLocation(const QString& commandLineUrl);

// The key of the settings file that names the store.
inline constexpr const char* kStoreUrlKey = "store/url";

}  // namespace talvik
