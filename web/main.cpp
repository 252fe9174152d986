// talvarc-web: the dispatch centre's web page over the store of readings,
// and the administration of its users and API tokens.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHostAddress>

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "api_tokens.h"
#include "audit.h"
#include "reading_store.h"
#include "store_location.h"
#include "web_server.h"
#include "web_tables.h"
#include "web_users.h"

namespace {

using namespace talvik;
using namespace talvik::web;

constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitStore = 3;

// Kept in step by hand with the options registered in main and with the kExit codes above.
const char kHelp[] =
    "Использование: talvarc-web [--listen АДРЕС:ПОРТ] [--db URL] [--tls-cert ФАЙЛ --tls-key ФАЙЛ] [--secure-cookies]\n"
    "       talvarc-web --add-user ИМЯ --role viewer|operator|admin   (пароль из stdin, не короче 10 символов)\n"
    "       talvarc-web --remove-user ИМЯ | --list-users\n"
    "       talvarc-web --issue-token ИМЯ | --revoke-token ИМЯ | --list-tokens\n"
    "       talvarc-web --help | --version\n"
    "Веб-страница диспетчерской над базой показаний: парк приборов, прибор, сводка за месяц, список\n"
    "внимания, обходы и «Опросить сейчас», API в JSON. Вход только по имени и паролю; встроенных\n"
    "пользователей нет.\n"
    "  --listen АДРЕС:ПОРТ  где слушать (по умолчанию 127.0.0.1:8080; ПОРТ 0 — любой свободный)\n"
    "  --db URL             база показаний (по умолчанию $TALVIK_DB, файл настроек, иначе <корень>/talvik.sqlite)\n"
    "  --tls-cert, --tls-key  сертификат и ключ PEM: HTTPS самим сервером (обычно TLS дает nginx перед ним)\n"
    "  --secure-cookies     куки только по HTTPS (за nginx с TLS)\n"
    "  --issue-token ИМЯ    ключ API только для чтения; печатается один раз, в базе хранится лишь его хеш\n"
    "Коды выхода: 0 готово, 1 действие не выполнено, 2 неверные параметры, 3 база или порт недоступны.\n";

// The commands that do their job and end: no server, no Qt Gui.
constexpr const char* kAdminOptions[] = {"help",      "version",      "add-user",   "remove-user",
                                         "list-users", "issue-token", "revoke-token", "list-tokens"};

// Returns the code it was given, so that a caller can report and leave in one statement. The text
// goes to stderr, which keeps stdout for a command's own result.
int Fail(int code, const QString& why) {
  std::fprintf(stderr, "talvarc-web: %s\n", why.toUtf8().constData());
  return code;
}

// One line from standard input, without echo on a terminal.
std::string ReadPassword() {
  termios saved{};
  // True only when tcgetattr has filled saved, since the restore below writes that state back.
  // With piped input there is no prompt and no terminal change.
  const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    std::fprintf(stderr, "Пароль: ");
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // TCSAFLUSH also drops what was typed before the echo went off.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (tty) {
    // The Enter that ended the line was not echoed either, hence the newline printed after the
    // restore.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
  }
  // getline removes "\n" only, so a line piped in with "\r\n" would otherwise end the password
  // with "\r". At end of input the line is simply empty.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Splits at the last colon, so "[::1]:8080" gives the host "::1" and port 8080. The host must be a
// numeric address: names are not resolved, and "localhost:8080" is refused. On false the port is
// left as it was.
bool ParseListen(const QString& text, QHostAddress& host, quint16& port) {
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  // Covers both a missing colon (-1) and an empty host such as ":8080" (0).
  if (colon <= 0) return false;
  QString h = text.left(colon);
  if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
  bool ok = false;
  const uint p = text.mid(colon + 1).toUInt(&ok);
  // toUInt clears ok for an empty or negative port too; the range check has to come before the
  // cast to 16 bits, where 65536 would become 0.
  if (!ok || p > 65535 || !host.setAddress(h)) return false;
  port = static_cast<quint16>(p);
  return true;
}

}  // namespace

// Runs at most one command per call: the first option found set, in the order of the checks below,
// does its work and returns. With none of them set, control reaches the server at the end. A new
// administration command belongs in kAdminOptions as well, or it would count as serving and get a
// QGuiApplication.
int main(int argc, char** argv) {
  QStringList arguments;
  // The program name stays in the list, because the parser skips the first entry.
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  // Makes "-list-users" mean the same as "--list-users" instead of a cluster of one-letter
  // options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  // The non-empty value name is what makes these options take a value; the ones in the next loop
  // are plain flags.
  for (const char* name : {"listen", "db", "add-user", "role", "remove-user", "issue-token", "revoke-token", "tls-cert", "tls-key"})
    parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("v")));
  for (const char* name : {"list-users", "list-tokens", "secure-cookies", "help", "version"})
    parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
  // parse() and not process(): no application object exists yet, as its kind depends on the
  // options, and errors have to leave with kExitUsage.
  if (!parser.parse(arguments)) return Fail(kExitUsage, parser.errorText() + QStringLiteral("\nСправка: talvarc-web --help"));
  // The server's fonts (the summary's PDF) need a QGuiApplication; a server
  // has no display, so the offscreen platform unless one is asked for. The
  // administration's commands go without.
  const bool serving = std::none_of(std::begin(kAdminOptions), std::end(kAdminOptions),
                                    [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); });
  // Has to precede the construction of QGuiApplication, which picks its platform then.
  if (serving && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::unique_ptr<QCoreApplication> app =
      serving ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("talvarc-web"));
  // Help and version are answered before a store is chosen, so they work without any database.
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    std::printf("talvarc-web %s\n", TALVIK_VERSION);
    return kExitOk;
  }
  if (!parser.positionalArguments().isEmpty())
    return Fail(kExitUsage, QStringLiteral("лишний параметр \"%1\"").arg(parser.positionalArguments().front()));

  const StoreChoice choice = ChooseStoreLocation(parser.value(QStringLiteral("db")));
  if (!choice.location) return Fail(kExitUsage, choice.error);
  if (!SodiumReady()) return Fail(kExitFailed, QStringLiteral("libsodium не запускается"));

  // Frame of the administration commands: opens the store for writing, makes sure of the web
  // tables, then runs the action and passes on its exit code. An action therefore starts with a
  // usable connection. The store lives only for this call, so an action must not keep the
  // connection. An empty QString means success throughout.
  const auto admin = [&](auto action) -> int {
    ReadingStore store(*choice.location);
    if (const QString why = store.Open(ReadingStore::OpenMode::Write); !why.isEmpty()) return Fail(kExitStore, why);
    QSqlDatabase db = store.Database();
    if (const QString why = EnsureWebTables(db); !why.isEmpty()) return Fail(kExitStore, why);
    return action(db);
  };
  const auto now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  // Passed on with the changes made from the command line, in the place of the one who made them.
  const std::string local = "local";

  if (parser.isSet(QStringLiteral("add-user"))) {
    const std::string login = parser.value(QStringLiteral("add-user")).toStdString();
    // Role and name are checked before admin() runs, so a wrong parameter ends with kExitUsage
    // without opening the store or asking for a password.
    const auto role = RoleFromName(parser.value(QStringLiteral("role")).toStdString());
    if (!role) return Fail(kExitUsage, QStringLiteral("--role: viewer, operator или admin"));
    if (!ValidLogin(login)) return Fail(kExitUsage, QStringLiteral("имя пользователя: от 1 до 64 знаков из латинских букв, цифр, «.», «_», «-»"));
    return admin([&](QSqlDatabase& db) {
      // Read only once the store is open: nobody types a password for a database that cannot be
      // reached.
      std::string password = ReadPassword();
      const QString why = AddUser(db, login, *role, password);
      std::fill(password.begin(), password.end(), '\0');
      if (!why.isEmpty()) return Fail(kExitFailed, why);
      // Written after AddUser has succeeded; a refused addition returns above and leaves no entry
      // from here. The other changing commands keep the same order.
      Audit(db, now(), login, kEventUserAdded, RoleName(*role), local);
      std::printf("Пользователь %s (%s) добавлен.\n", login.c_str(), RoleName(*role));
      return kExitOk;
    });
  }
  if (parser.isSet(QStringLiteral("remove-user"))) {
    const std::string login = parser.value(QStringLiteral("remove-user")).toStdString();
    return admin([&](QSqlDatabase& db) {
      if (const QString why = RemoveUser(db, login); !why.isEmpty()) return Fail(kExitFailed, why);
      Audit(db, now(), login, kEventUserRemoved, {}, local);
      std::printf("Пользователь %s удален.\n", login.c_str());
      return kExitOk;
    });
  }
  if (parser.isSet(QStringLiteral("list-users"))) {
    return admin([&](QSqlDatabase& db) {
      QString error;
      // The error comes back separately because an empty list is a valid answer: it prints a hint
      // and still exits with 0.
      const auto users = ListUsers(db, &error);
      if (!error.isEmpty()) return Fail(kExitStore, error);
      if (users.empty()) std::printf("Пользователей нет: добавьте первого, talvarc-web --add-user ИМЯ --role admin\n");
      for (const UserRow& u : users) std::printf("%s\t%s\t%s\n", u.login.c_str(), RoleName(u.role), u.createdAt.c_str());
      return kExitOk;
    });
  }
  if (parser.isSet(QStringLiteral("issue-token"))) {
    const std::string name = parser.value(QStringLiteral("issue-token")).toStdString();
    return admin([&](QSqlDatabase& db) {
      const IssuedToken issued = IssueToken(db, name, local);
      if (!issued.error.isEmpty()) return Fail(kExitFailed, issued.error);
      Audit(db, now(), name, kEventTokenIssued, {}, local);
      // The token goes alone to stdout and the remark to stderr, so a script capturing the output
      // gets just the token.
      std::printf("%s\n", issued.token.c_str());
      std::fprintf(stderr, "talvarc-web: ключ API «%s» выдан; он показан один раз, сохраните его.\n", name.c_str());
      return kExitOk;
    });
  }
  if (parser.isSet(QStringLiteral("revoke-token"))) {
    const std::string name = parser.value(QStringLiteral("revoke-token")).toStdString();
    return admin([&](QSqlDatabase& db) {
      if (const QString why = RevokeToken(db, name); !why.isEmpty()) return Fail(kExitFailed, why);
      Audit(db, now(), name, kEventTokenRevoked, {}, local);
      std::printf("Ключ API %s отозван.\n", name.c_str());
      return kExitOk;
    });
  }
  if (parser.isSet(QStringLiteral("list-tokens"))) {
    return admin([&](QSqlDatabase& db) {
      for (const TokenRow& t : ListTokens(db)) std::printf("%s\t%s\t%s\n", t.name.c_str(), t.issuedBy.c_str(), t.createdAt.c_str());
      return kExitOk;
    });
  }

  // From here on the server is started. These defaults hold unless --listen is given, in which
  // case ParseListen replaces both.
  QHostAddress host(QHostAddress::LocalHost);
  quint16 port = 8080;
  if (parser.isSet(QStringLiteral("listen")) && !ParseListen(parser.value(QStringLiteral("listen")), host, port))
    return Fail(kExitUsage, QStringLiteral("--listen: АДРЕС:ПОРТ, например 127.0.0.1:8080, а не \"%1\"").arg(parser.value(QStringLiteral("listen"))));
  WebConfig config;
  config.secureCookies = parser.isSet(QStringLiteral("secure-cookies"));
  config.tlsCert = parser.value(QStringLiteral("tls-cert"));
  config.tlsKey = parser.value(QStringLiteral("tls-key"));
  // Unequal when exactly one of the two is given; both or neither pass.
  if (config.tlsCert.isEmpty() != config.tlsKey.isEmpty()) return Fail(kExitUsage, QStringLiteral("--tls-cert и --tls-key задаются вместе"));
  // Declared after app, so it is destroyed before the application object.
  WebServer server(*choice.location, config);
  // The store is opened before the port is taken, so a failing database never leaves a listening
  // socket behind.
  if (const QString why = server.Open(); !why.isEmpty()) return Fail(kExitStore, why);
  QString why;
  const quint16 bound = server.Listen(host, port, &why);
  // Zero means failure. With a requested port 0 the system chooses one, which is why the line
  // below prints bound and not port.
  if (bound == 0) return Fail(kExitStore, why);
  const QString shown = host.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(host.toString()) : host.toString();
  std::printf("talvarc-web: %s://%s:%u/ база %s\n", config.tlsCert.isEmpty() ? "http" : "https", shown.toUtf8().constData(),
              bound, choice.location->Describe().toUtf8().constData());
  // On a pipe or a file stdout is fully buffered, and exec() does not return while the server
  // runs, so the line would stay unseen.
  std::fflush(stdout);
  return app->exec();
}
