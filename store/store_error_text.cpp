#include "store_error_text.h"

#include <array>

namespace talvik {

namespace {

const char kLoginRefused[] = "сервер базы показаний не принял пароль";
const char kNoDatabase[] = "на сервере нет такой базы показаний";
const char kServerGone[] = "соединение с сервером базы показаний потеряно";
const char kNoRights[] =
    "у пользователя нет прав в базе показаний: выдайте их на схему public (GRANT USAGE, CREATE ON SCHEMA public TO "
    "пользователь) или сделайте его владельцем базы";
const char kNoPassword[] =
    "сервер базы показаний просит пароль, а он не задан: запишите его в ~/.pgpass (режим 0600) или в PGPASSWORD";

struct CodeText {
  const char* code;  // SQLite's primary result code; PostgreSQL's SQLSTATE, or its class of two
  const char* text;
};

constexpr std::array<CodeText, 8> kSqlite{{
    {"5", "база показаний занята другой программой"},
    {"6", "таблица базы показаний занята"},
    {"8", "база показаний открыта только для чтения"},
    {"10", "ошибка ввода-вывода"},
    {"11", "файл базы показаний поврежден"},
    {"13", "нет места на диске"},
    {"14", "файл базы показаний не открывается"},
    {"26", "это не файл базы показаний"},
}};

constexpr std::array<CodeText, 11> kPostgres{{
    {"53100", "на сервере базы показаний нет места на диске"},
    {"28P01", kLoginRefused},
    {"28000", "сервер базы показаний не пускает этого пользователя"},
    {"3D000", kNoDatabase},
    {"42501", kNoRights},
    {"57014", "запрос к базе показаний прерван по времени"},
    {"57P01", kServerGone},
    {"55P03", "запись занята другой программой"},
    {"40001", "запись столкнулась с другой, повторите"},
    {"08006", kServerGone},
    {"08", "нет связи с сервером базы показаний"},
}};

// A failed connect carries no SQLSTATE: libpq's own words tell the case.
// (Under a Russian locale libpq speaks Russian; its text then stands alone.)
constexpr std::array<CodeText, 11> kPostgresConnect{{
    {"fe_sendauth: no password supplied", kNoPassword},
    {"password authentication failed", kLoginRefused},
    {"no pg_hba.conf entry", "сервер базы показаний не пускает этого пользователя с этого компьютера"},
    {"role \"", "на сервере базы показаний нет такого пользователя"},
    {"does not exist", kNoDatabase},
    {"Connection refused", "сервер базы показаний не принимает соединений: не запущен или не слушает этот адрес и порт"},
    {"timeout expired", "сервер базы показаний не ответил вовремя"},
    {"server closed the connection unexpectedly", kServerGone},
    {"no connection to the server", kServerGone},
    {"could not receive data from server", kServerGone},
    {"certificate verify failed", "сертификат сервера базы показаний не подтвержден (sslmode, sslrootcert)"},
}};

}  // namespace

QString StoreErrorText(const QSqlError& error, StoreDriver driver) {
  const QString code = error.nativeErrorCode();
  const QString theirs = error.text();
  const char* ours = nullptr;
  if (driver == StoreDriver::Sqlite) {
    // The extended codes keep the primary one in their low byte.
    bool isNumber = false;
    const int number = code.toInt(&isNumber);
    const QString primary = isNumber ? QString::number(number & 0xFF) : code;
    for (const CodeText& row : kSqlite)
      if (primary == QLatin1String(row.code)) ours = row.text;
  } else {
    // The first row that fits: a full code before its class.
    for (const CodeText& row : kPostgres)
      if (ours == nullptr &&
          (code == QLatin1String(row.code) || (code.size() == 5 && code.left(2) == QLatin1String(row.code))))
        ours = row.text;
    for (const CodeText& row : kPostgresConnect)
      if (ours == nullptr && code.isEmpty() && error.databaseText().contains(QLatin1String(row.code))) ours = row.text;
  }
  // The driver's text on one line, for a status bar and a log alike.
  if (ours == nullptr) return theirs.simplified();
  return QString::fromUtf8(ours) + QStringLiteral(" (") + theirs.simplified() + QLatin1Char(')');
}

}  // namespace talvik
