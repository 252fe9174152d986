#include "store_error_text.h"

#include <array>

namespace talvik {

namespace {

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

constexpr std::array<CodeText, 8> kPostgres{{
    {"53100", "на сервере базы показаний нет места на диске"},
    {"28P01", "сервер базы показаний не принял пароль"},
    {"28000", "сервер базы показаний не пускает этого пользователя"},
    {"3D000", "на сервере нет такой базы показаний"},
    {"57014", "запрос к базе показаний прерван по времени"},
    {"55P03", "запись занята другой программой"},
    {"40001", "запись столкнулась с другой, повторите"},
    {"08", "нет связи с сервером базы показаний"},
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
    for (const CodeText& row : kPostgres)
      if (code == QLatin1String(row.code) || (code.size() == 5 && code.left(2) == QLatin1String(row.code)))
        ours = row.text;
  }
  if (ours == nullptr) return theirs;
  return QString::fromUtf8(ours) + QStringLiteral(" (") + theirs.trimmed() + QLatin1Char(')');
}

}  // namespace talvik
