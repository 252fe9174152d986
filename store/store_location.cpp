/*
 * Settles which database the readings go to and turns its address into a StoreLocation.
 * ChooseStoreLocation takes the first source that gives a non-empty text and leaves the parsing to
 * ParseStoreUrl; the default file is used when no source gives one. A text that is refused ends
 * the search: its StoreChoice has no location and an error that names the source, and no later
 * source is tried.
 */
#include "store_location.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include "settings_names.h"
#include "platform_paths.h"

namespace talvik {

namespace {

const char kStoreFileName[] = "talvik.sqlite";

const char* SourceText(UrlSource source) {
  switch (source) {
    case UrlSource::CommandLine: return "--db";
    case UrlSource::Environment: return "TALVIK_DB";
    case UrlSource::Settings: return "файл настроек (store/url)";
  }
  return "";
}

// The two-argument arg() fills both places in one pass, so a "%1" inside `why`, which can quote
// the user's text, is not filled in again.
StoreChoice Refused(UrlSource source, const QString& why) {
  return StoreChoice{std::nullopt, QStringLiteral("%1: %2").arg(QString::fromUtf8(SourceText(source)), why)};
}

}  // namespace

QString StoreLocation::Describe() const {
  if (driver == StoreDriver::Sqlite) return QString::fromStdString(file.string());
  QUrl url;
  url.setScheme(QStringLiteral("postgresql"));
  url.setUserName(user);
  url.setHost(host);
  url.setPort(port);
  url.setPath(QLatin1Char('/') + database);
  return url.toString();
}

std::filesystem::path DefaultStoreFile() { return TalvikRoot() / kStoreFileName; }

StoreChoice ParseStoreUrl(const QString& text, UrlSource source) {
  const QString trimmed = text.trimmed();
  // Tested before "://", because "sqlite:/var/a.sqlite" has no "://" and would otherwise be taken
  // whole as a plain path. mid(7) drops the prefix and leaves "/var/a.sqlite".
  if (trimmed.startsWith(QStringLiteral("sqlite:"))) {
    StoreLocation l;
    l.file = std::filesystem::path(trimmed.mid(7).toStdString());
    if (l.file.empty()) return Refused(source, QStringLiteral("после sqlite: нет пути к файлу базы"));
    return StoreChoice{l, {}};
  }
  if (!trimmed.contains(QStringLiteral("://"))) {
    // Reached by a text of spaces only: it is not empty for ChooseStoreLocation, but is empty once
    // trimmed.
    if (trimmed.isEmpty()) return Refused(source, QStringLiteral("пустой адрес базы"));
    StoreLocation l;
    l.file = std::filesystem::path(trimmed.toStdString());
    return StoreChoice{l, {}};
  }
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid())
    return Refused(source, QStringLiteral("адрес базы не разобран: %1").arg(url.errorString()));
  const QString scheme = url.scheme().toLower();
  if (scheme != QStringLiteral("postgresql") && scheme != QStringLiteral("postgres"))
    return Refused(source, QStringLiteral("неизвестная схема адреса базы «%1» (нужна postgresql://)").arg(scheme));
  if (!url.password().isEmpty())
    return Refused(source, QStringLiteral("пароль в адресе базы не принимается: его видно в списке процессов и в "
                                          "настройках; задайте его в ~/.pgpass или в PGPASSWORD"));
  StoreLocation l;
  l.driver = StoreDriver::Postgres;
  l.host = url.host();
  l.port = url.port(5432);
  l.user = url.userName();
  // The path starts with a slash: "/talvik" gives "talvik", and no path at all gives an empty
  // name. "/a/b" gives "a/b", which the check for a slash below refuses.
  l.database = url.path().mid(1);
  if (l.host.isEmpty()) return Refused(source, QStringLiteral("в адресе базы нет сервера"));
  if (l.database.isEmpty() || l.database.contains(QLatin1Char('/')))
    return Refused(source, QStringLiteral("в адресе базы нет имени базы (postgresql://пользователь@сервер:5432/база)"));
  return StoreChoice{l, {}};
}

StoreChoice ChooseStoreLocation(const QString& commandLineUrl) {
  if (!commandLineUrl.isEmpty()) return ParseStoreUrl(commandLineUrl, UrlSource::CommandLine);
  const QString env = qEnvironmentVariable("TALVIK_DB");
  if (!env.isEmpty()) return ParseStoreUrl(env, UrlSource::Environment);
  // QSettings reads its file as it is made: where it lies is asked of a
  // name no file has, and only a regular file of bounded size is read
  // (a FIFO would block, a device or a huge file is not ours).
  const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kSettingsOrganisation),
                        QStringLiteral("talvarc.where"));
  const QString path =
      QFileInfo(probe.fileName()).dir().filePath(QString::fromLatin1(kSettingsApplication) + QStringLiteral(".ini"));
  std::error_code ec;
  const std::filesystem::path file(path.toStdString());
  // Each call sets `ec` afresh, so it is tested after each one. A missing, irregular or too large
  // file leaves `saved` empty, and the default SQLite file is chosen without an error.
  const bool readable = std::filesystem::is_regular_file(file, ec) && !ec &&
                        std::filesystem::file_size(file, ec) <= kMaxSettingsFileBytes && !ec;
  QString saved;
  if (readable) saved = QSettings(path, QSettings::IniFormat).value(QString::fromLatin1(kStoreUrlKey)).toString();
  if (!saved.isEmpty()) return ParseStoreUrl(saved, UrlSource::Settings);
  StoreLocation l;
  l.file = DefaultStoreFile();
  return StoreChoice{l, {}};
}

}  // namespace talvik
