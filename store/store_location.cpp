#include "store_location.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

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

const char kNoSqlitePath[] = "после sqlite: нет пути к файлу базы";
const char kPasswordRefused[] =
    "пароль в адресе базы не принимается: его видно в списке процессов и в настройках; задайте его в ~/.pgpass "
    "или в PGPASSWORD";
const char kEmptyAddress[] = "пустой адрес базы";
const char kNotAnAddress[] =
    "«%1» — не адрес базы: нужен postgresql://пользователь@сервер:5432/база, sqlite:ПУТЬ или путь к файлу с «/» "
    "или окончанием .sqlite";
const char kUnknownScheme[] = "неизвестная схема адреса базы «%1» (нужна postgresql://)";
const char kNotParsed[] =
    "адрес базы «%1» не разобран (нужен вид postgresql://пользователь@сервер:5432/база, порт от 1 до 65535)";
const char kUnknownKey[] =
    "ключ «%1» в адресе базы не принимается (можно sslmode, sslrootcert, connect_timeout, application_name)";
const char kBadValue[] = "значение ключа %1 в адресе базы не принимается";
const char kNoServer[] = "в адресе базы нет сервера";
const char kNoDatabase[] = "в адресе базы нет имени базы (postgresql://пользователь@сервер:5432/база)";

// The query keys the driver is given; every other one is refused by name.
const QStringList kDriverKeys{QStringLiteral("sslmode"), QStringLiteral("sslrootcert"),
                              QStringLiteral("connect_timeout"), QStringLiteral("application_name")};
const QStringList kSslModes{QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
                            QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

// The driver joins its options with blanks into libpq's key=value string:
// a value with a blank, a quote, a backslash or a ";" could add a key of
// its own (a password, another sslmode), so none is taken.
bool SafeOptionValue(const QString& key, const QString& value) {
  if (value.isEmpty() || value.size() > 256) return false;
  if (key == QStringLiteral("sslmode")) return kSslModes.contains(value);
  if (key == QStringLiteral("connect_timeout")) {
    bool number = false;
    const int seconds = value.toInt(&number);
    return number && seconds >= 1 && seconds <= 600;
  }
  for (const QChar c : value)
    if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('\'') || c == QLatin1Char('"') ||
        c == QLatin1Char('\\') || c == QLatin1Char(';') || c == QLatin1Char('='))
      return false;
  return true;
}

// A name out of the address, for a message: short and without control characters.
QString ShownText(const QString& part, int longest = 40) {
  QString out;
  for (const QChar c : part.left(longest)) out += c.category() == QChar::Other_Control ? QLatin1Char('?') : c;
  return out;
}

// "user:secret@host" in the part after "://" (or in a bare text): anything
// between the first ":" and the last "@" is taken for a password, unless
// that ":" starts a port followed by the path or query (where an "@" may
// stand), or an IPv6 address in brackets.
bool HasUserPassword(const QString& text) {
  const int schemeEnd = text.indexOf(QStringLiteral("://"));
  const QString rest = schemeEnd >= 0 ? text.mid(schemeEnd + 3) : text;
  const int at = rest.lastIndexOf(QLatin1Char('@'));
  if (at < 0) return false;
  const QString user = rest.left(at);
  int from = 0;
  if (user.startsWith(QLatin1Char('['))) from = std::max(0, static_cast<int>(user.indexOf(QLatin1Char(']'))));
  const int colon = user.indexOf(QLatin1Char(':'), from);
  if (colon < 0 || colon + 1 == user.size()) return false;
  int i = colon + 1;
  while (i < user.size() && user[i].isDigit()) ++i;
  const bool portThenPath = i > colon + 1 && i < user.size() &&
                            (user[i] == QLatin1Char('/') || user[i] == QLatin1Char('?') || user[i] == QLatin1Char('#'));
  return !portThenPath;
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

QString ShownStoreAddress(const QString& text) {
  const QString trimmed = text.trimmed();
  const int schemeEnd = trimmed.indexOf(QStringLiteral("://"));
  const QString scheme = schemeEnd >= 0 ? trimmed.left(schemeEnd + 3) : QString();
  QString rest = schemeEnd >= 0 ? trimmed.mid(schemeEnd + 3) : trimmed;
  const int at = rest.lastIndexOf(QLatin1Char('@'));
  QString user;
  if (at >= 0) {
    // The user name ends where a password, a path or a query would begin.
    const QString before = rest.left(at);
    int end = static_cast<int>(before.size());
    for (const QChar stop : {QLatin1Char(':'), QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
      const int p = before.indexOf(stop);
      if (p >= 0) end = std::min(end, p);
    }
    user = before.left(end) + QLatin1Char('@');
    rest = rest.mid(at + 1);
  }
  for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
    const int p = rest.indexOf(stop);
    if (p >= 0) rest = rest.left(p);
  }
  return ShownText(scheme + user + rest, 200);
}

std::filesystem::path DefaultStoreFile() { return TalvikRoot() / kStoreFileName; }

StoreChoice ParseStoreUrl(const QString& text, UrlSource source) {
  const QString trimmed = text.trimmed();
  if (trimmed.startsWith(QStringLiteral("sqlite:"))) {
    StoreLocation l;
    l.file = std::filesystem::path(trimmed.mid(7).toStdString());
    if (l.file.empty()) return Refused(source, QString::fromUtf8(kNoSqlitePath));
    return StoreChoice{l, {}};
  }
  // Before anything else reads the address: a password is refused, and from
  // here on only the shown form of the address reaches a message.
  if (HasUserPassword(trimmed)) return Refused(source, QString::fromUtf8(kPasswordRefused));
  const QString shown = ShownStoreAddress(trimmed);
  if (trimmed.isEmpty()) return Refused(source, QString::fromUtf8(kEmptyAddress));
  if (!trimmed.contains(QStringLiteral("://"))) {
    // A bare word is no store: "--db talvik" would quietly make ./talvik.
    if (!trimmed.contains(QLatin1Char('/')) && !trimmed.endsWith(QStringLiteral(".sqlite")))
      return Refused(source, QString::fromUtf8(kNotAnAddress).arg(shown));
    StoreLocation l;
    l.file = std::filesystem::path(trimmed.toStdString());
    return StoreChoice{l, {}};
  }
  const QString scheme = trimmed.left(trimmed.indexOf(QStringLiteral("://"))).toLower();
  if (scheme != QStringLiteral("postgresql") && scheme != QStringLiteral("postgres"))
    return Refused(source, QString::fromUtf8(kUnknownScheme).arg(ShownText(scheme)));
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid()) return Refused(source, QString::fromUtf8(kNotParsed).arg(shown));
  if (!url.password().isEmpty()) return Refused(source, QString::fromUtf8(kPasswordRefused));
  StoreLocation l;
  l.driver = StoreDriver::Postgres;
  const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
  for (const auto& [key, value] : items) {
    if (key == QStringLiteral("password")) return Refused(source, QString::fromUtf8(kPasswordRefused));
    if (!kDriverKeys.contains(key)) return Refused(source, QString::fromUtf8(kUnknownKey).arg(ShownText(key)));
    if (!SafeOptionValue(key, value)) return Refused(source, QString::fromUtf8(kBadValue).arg(key));
    l.driverOptions << key + QLatin1Char('=') + value;
  }
  l.host = url.host();
  l.port = url.port(5432);
  l.user = url.userName();
  l.database = url.path().mid(1);
  if (l.host.isEmpty()) return Refused(source, QString::fromUtf8(kNoServer));
  if (l.database.isEmpty() || l.database.contains(QLatin1Char('/')))
    return Refused(source, QString::fromUtf8(kNoDatabase));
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
