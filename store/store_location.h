#pragma once
// Where the readings are kept: the SQLite file <root>/talvik.sqlite unless a
// PostgreSQL URL is given (--db, then $TALVIK_DB, then the settings file).
// A password never comes from a URL: libpq takes it from ~/.pgpass or
// $PGPASSWORD, so it shows in no process list and in no log.
#include <QString>
#include <QStringList>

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
  // The URL's query keys the driver is given, "key=value" each (sslmode,
  // sslrootcert, connect_timeout, application_name).
  QStringList driverOptions;
  // For messages: the file, or user@host:port/db without any password.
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

// "postgresql://user@host:5432/talvik?sslmode=require" (or postgres://);
// "sqlite:PATH", or a path with a "/" or a ".sqlite" ending, names a SQLite
// file; anything else is refused. A password in the URL, its user part or
// its query, is refused before the address is looked at in any other way,
// and no error ever quotes the address as it was given.
StoreChoice ParseStoreUrl(const QString& url, UrlSource source);

// The given address as a message may show it: the user part without its
// password, no query, whatever else is wrong with it.
QString ShownStoreAddress(const QString& url);

// --db (empty when not given), else $TALVIK_DB, else the settings file's
// store/url, else the default SQLite file.
StoreChoice ChooseStoreLocation(const QString& commandLineUrl);

// The key of the settings file that names the store.
inline constexpr const char* kStoreUrlKey = "store/url";

}  // namespace talvik
