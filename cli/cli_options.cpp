/*
 * Describes the command line in one table and turns the arguments into either a CliOptions value
 * or a text with an exit code. The rows of OptionRows feed both QCommandLineParser and HelpText,
 * so an option accepted by the parser also appears in the help. ParseCliOptions then checks the
 * line, the call, the fleet options, the jobs and the output in turn, and the first violation
 * returns through Fail. Relative dates are resolved against the time passed in.
 */
#include "cli_options.h"

#include <array>
#include <QCommandLineParser>

#include <algorithm>
#include <vector>

#include "cli_dates.h"
#include "cp1251.h"
#include "dial_text.h"
#include "input_error.h"
#include "line_session.h"
#include "modem_commands.h"

#ifndef TALVIK_VERSION
// Stands in when the build defines no version. A build that does must supply a quoted string,
// since it is appended to a std::string.
#define TALVIK_VERSION "0"
#endif

namespace talvik::cli {

namespace {

const char kProgram[] = "talvarc-cli";

// One option: its names, its value's name (none for a switch), what it does
// and an example of its use. --help is printed from this table.
struct OptionRow {
  // Set on the first row of a group and null on the rest. A row put in front of that first one has
  // to take the heading over, or it prints under the group before.
  const char* group;  // a heading starts a new group
  // Spelled without dashes, as QCommandLineOption expects; HelpText adds them.
  QStringList names;
  // Null makes the option a switch: the parser then takes no value for it and the help shows none.
  const char* value;
  const char* description;
  const char* example;
};

// Built on the first call and kept, so the returned reference stays valid. Row order is help
// order. A new row makes the option parse, but it has no effect until ParseCliOptions reads it,
// and one that takes a single value also belongs in kSingleValued.
const std::vector<OptionRow>& OptionRows() {
  // Ranges and defaults quoted in the descriptions are plain text; a changed limit, such as
  // kMaxParallel, has to be changed here by hand too.
  static const std::vector<OptionRow> rows{
      {"Линия:", {"port"}, "N",
       "COM-порт N, как в окне: устройство, на которое указывает ссылка <корень>/comN, иначе /dev/ttyS(N-1). "
       "С --all-nodes может повторяться: по модему на порт, узлы читаются через все порты сразу.",
       "talvarc-cli --port 1 --current"},
      {nullptr, {"device"}, "ПУТЬ",
       "Устройство последовательного порта вместо номера COM-порта; с --all-nodes может повторяться, как --port.",
       "talvarc-cli --device /dev/ttyUSB0 --params"},
      {nullptr, {"tcp"}, "УЗЕЛ:ПОРТ",
       "Соединение TCP с преобразователем интерфейсов (режим TCP-сервера) или GPRS-модемом; IPv6 — в скобках.",
       "talvarc-cli --tcp 192.0.2.15:4001 --hourly yesterday"},
      {nullptr, {"speed"}, "БОД", "Скорость: 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 или 115200 (по умолчанию 115200).",
       "talvarc-cli --port 1 --speed 9600 --current"},
      {nullptr, {"address"}, "A", "Адрес прибора, 0..255 (по умолчанию 0).",
       "talvarc-cli --port 1 --address 1 --current"},
      {nullptr, {"patient"}, nullptr,
       "Не прерывать идентификацию, если прибор молчит на первый запрос (все 8 запросов со всеми попытками, около 4,5 мин).",
       "talvarc-cli --device /dev/ttyUSB0 --params --patient"},
      {"GSM:", {"phone"}, "ТЕКСТ",
       "Набрать номер: команда набора целиком, как в поле телефона окна (15 знаков); ждать CONNECT до 35 с.",
       "talvarc-cli --port 1 --phone ATD+79001234567 --daily last-month"},
      {nullptr, {"node"}, "K",
       "Узел K справочника <корень>/gsm_csd.ini: по его адресу ip_K через TCP, а без адреса — набрать его телефон.",
       "talvarc-cli --port 1 --node 2 --monthly last-month"},
      {nullptr, {"all-nodes"}, nullptr,
       "Все узлы справочника, каждый по адресу или телефону, как --node, через все заданные порты и "
       "свободные соединения TCP сразу (неудачный узел пробуется еще раз в конце на любой свободной линии), "
       "затем итоговая таблица и список узлов, требующих внимания.",
       "talvarc-cli --port 1 --all-nodes --daily last-month"},
      {nullptr, {"parallel"}, "N", "С --all-nodes: не больше N линий одновременно, 1..64 (по умолчанию 8).",
       "talvarc-cli --port 1 --port 2 --port 3 --all-nodes --parallel 2 --monthly last-month"},
      {nullptr, {"shard"}, "K/N",
       "С --all-nodes: только узлы, чье название (хеш FNV-1a его байтов UTF-8) попадает в часть K из N; "
       "так справочник делится между N компьютерами без пересечений.",
       "talvarc-cli --port 1 --all-nodes --shard 2/3 --daily last-month"},
      {nullptr, {"clock-tolerance"}, "МИН",
       "С --all-nodes: часы прибора, расходящиеся с часами ПК больше чем на МИН минут, попадают в список "
       "внимания (по умолчанию 5).",
       "talvarc-cli --port 1 --all-nodes --clock-tolerance 2"},
      {"Задания (после идентификации прибора, в этом порядке):", {"params"}, nullptr,
       "Отчет о параметрах прибора (файл _par.txt).", "talvarc-cli --port 1 --params"},
      {nullptr, {"current"}, nullptr, "Текущие значения и часы прибора, таблицей в stdout.",
       "talvarc-cli --port 1 --current"},
      {nullptr, {"hourly"}, "ДАТА", "Часовой архив дня ГГГГ-ММ-ДД, today или yesterday (файл _chas.txt).",
       "talvarc-cli --port 1 --hourly yesterday"},
      {nullptr, {"daily"}, "МЕСЯЦ", "Суточный архив месяца ГГГГ-ММ или last-month (файл _sut.txt).",
       "talvarc-cli --port 1 --daily 2011-03"},
      {nullptr, {"monthly"}, "МЕСЯЦ", "Месячный архив месяца ГГГГ-ММ или last-month (файл _mes.txt).",
       "talvarc-cli --port 1 --monthly last-month"},
      {nullptr, {"set-clock"}, nullptr, "Время ПК в прибор (годы 2000..2042).", "talvarc-cli --port 1 --set-clock"},
      {"Вывод:", {"out"}, "КАТАЛОГ", "Каталог отчетов (по умолчанию <корень>/arc/; должен существовать).",
       "talvarc-cli --port 1 --params --out /srv/talvik/arc"},
      {nullptr, {"csv"}, nullptr, "Таблицы CSV архивов рядом с отчетами (_chas.csv, _sut.csv, _mes.csv), как в окне.",
       "talvarc-cli --port 1 --daily last-month --csv"},
      {nullptr, {"json"}, nullptr, "Один объект JSON на задание в stdout, для сценариев.",
       "talvarc-cli --port 1 --hourly today --json"},
      {nullptr, {"quiet"}, nullptr, "Ничего, кроме ошибок.", "talvarc-cli --port 1 --monthly last-month --quiet"},
      {nullptr, {"db"}, "URL",
       "База показаний: postgresql://пользователь@сервер:5432/база или sqlite:ПУТЬ (по умолчанию $TALVIK_DB, "
       "файл настроек, иначе <корень>/talvik.sqlite); пароль — только из ~/.pgpass или PGPASSWORD.",
       "talvarc-cli --port 1 --daily last-month --db postgresql://poller@db.example:5432/talvik"},
      {nullptr, {"h", "help"}, nullptr, "Эта справка.", "talvarc-cli --help"},
      {nullptr, {"version"}, nullptr, "Версия программы.", "talvarc-cli --version"},
  };
  return rows;
}

const char kHelpHead[] =
    "Использование: talvarc-cli [параметры]\n"
    "Читает теплосчетчик ТАЛВИК без окна: те же обмены и те же файлы отчетов (cp1251), что и talvarc.\n"
    "Корень программы — $TALVIK_HOME, иначе ~/talvik.\n"
    "Показания из базы, без обмена с прибором: talvarc-cli history --help\n"
    "Сводка потребления за месяц по всем приборам базы: talvarc-cli summary --help\n"
    "Общий обход нескольких компьютеров через базу: talvarc-cli nodes --help, poll --help, rounds --help\n";

// Plain text as well, not derived from the kExit constants, so a change of codes has to be made in
// both places.
const char kHelpExitCodes[] =
    "Коды выхода:\n"
    "  0    всё считано\n"
    "  1    часть обменов не удалась (файлы записаны, число сбоев в stderr)\n"
    "  2    неверные параметры командной строки\n"
    "  3    не открылся порт или файл отчета, не удалось соединение TCP\n"
    "  4    не удался звонок GSM (NO CARRIER, BUSY, NO ANSWER или нет CONNECT за 35 с)\n"
    "  5    прибор не отвечает: ни одного байта на первый запрос идентификации (файлы отчетов не созданы;\n"
    "       --patient ждет всю идентификацию)\n"
    "  6    в базу не записано: задания выполнены, но их показания не дошли до базы (причина в stderr;\n"
    "       с --all-nodes итог узла «считан, в базу не записано»)\n"
    "  130  остановлена по Ctrl-C, 143 — по SIGTERM (текущий обмен завершен, файлы закрыты, связь разорвана)\n";

// Usage errors (one line each, after the program's name).
const char kNoLine[] = "нужен --port N, --device ПУТЬ или --tcp УЗЕЛ:ПОРТ";
const char kNoDevice[] = "--device: путь к устройству пуст";
const char kBothLines[] = "--port, --device и --tcp вместе не задаются";
// Here and in most of the texts below, %1 is replaced by the value as the user typed it.
const char kBadTcp[] = "--tcp: адрес УЗЕЛ:ПОРТ (например 192.0.2.15:4001, IPv6 — [2001:db8::7]:4001), а не \"%1\"";
const char kTcpAndCall[] = "--tcp и --phone, --node, --all-nodes вместе не задаются (узел берет свой адрес из справочника)";
const char kBadPort[] = "--port: номер порта 1..255, а не \"%1\"";
const char kBadSpeed[] = "--speed: скорость из списка окна (600..115200), а не \"%1\"";
const char kBadAddress[] = "--address: адрес 0..255, а не \"%1\"";
const char kBadNode[] = "--node: номер узла 1..255, а не \"%1\"";
const char kTwoCalls[] = "--phone, --node и --all-nodes вместе не задаются";
const char kBadDay[] = "--hourly: дата ГГГГ-ММ-ДД, today или yesterday, а не \"%1\"";
// Shared by daily and monthly: %1 is the option's name, %2 the rejected value.
const char kBadMonth[] = "--%1: месяц ГГГГ-ММ или last-month, а не \"%2\"";
const char kBadYear[] = "--%1: год %2 вне 2000..2042";
const char kLongPhone[] = "--phone: не длиннее 15 знаков";
const char kManyLinesAlone[] = "несколько --port или --device только с --all-nodes";
const char kLineTwice[] = "линия \"%1\" задана дважды";
// Shared by the options that make sense for a whole directory: parallel, shard and
// clock-tolerance.
const char kFleetOnly[] = "--%1 только с --all-nodes";
const char kBadParallel[] = "--parallel: число линий 1..64, а не \"%1\"";
const char kBadShard[] = "--shard: часть K/N, 1 <= K <= N <= 1000, а не \"%1\"";
// Options that take one value: given twice, the run would quietly use the
// last (another line, another store). --port and --device may repeat.
constexpr std::array<const char*, 13> kSingleValued{"tcp",  "db",       "speed", "address", "phone",
                                                    "node", "parallel", "shard", "clock-tolerance",
                                                    "hourly", "daily",  "monthly", "out"};
const char kBadTolerance[] = "--clock-tolerance: минуты 0..1440, а не \"%1\"";
// The same number is written out in kBadParallel and in the --parallel row.
constexpr int kMaxParallel = 64;
// Bounds both K and N; kBadShard quotes it.
constexpr int kMaxShards = 1000;

// The literals hold Cyrillic and have to be decoded as UTF-8. Option names are ASCII, so
// fromLatin1 is enough for those.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

QString HelpText() {
  QString text = Q(kHelpHead);
  for (const OptionRow& row : OptionRows()) {
    if (row.group != nullptr) text += QLatin1Char('\n') + Q(row.group) + QLatin1Char('\n');
    QStringList spelled;
    // A one-letter name gets one dash, a longer one two, so the names h and help come out as "-h,
    // --help".
    for (const QString& n : row.names) spelled << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString head = QStringLiteral("  ") + spelled.join(QStringLiteral(", "));
    if (row.value != nullptr) head += QLatin1Char(' ') + Q(row.value);
    text += head + QLatin1Char('\n') + QStringLiteral("        ") + Q(row.description) + QLatin1Char('\n') +
            QStringLiteral("        Пример: ") + Q(row.example) + QLatin1Char('\n');
  }
  return text + QLatin1Char('\n') + Q(kHelpExitCodes);
}

// Returns no options, the usage exit code and a text of the reason followed by a pointer to
// --help. The text already ends with a newline.
ParseOutcome Fail(const QString& why) {
  return ParseOutcome{std::nullopt, kExitUsage, (QString::fromLatin1(kProgram) + QStringLiteral(": ") + why +
                                                 QStringLiteral("\nСправка: talvarc-cli --help\n"))
                                                    .toStdString()};
}

// Both bounds are inclusive. Text that ParseInteger refuses and a number out of range both give
// nullopt, so callers need one message for the two cases.
std::optional<int> IntIn(const QString& text, int lo, int hi) {
  const auto v = ParseInteger(text.toStdString());
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return v;
}

}  // namespace

// Accepts 0 up to 24 * 60 = 1440 minutes, one day. The reason is written to why on failure alone;
// on success why keeps what it held.
std::optional<int> ClockToleranceMinutes(const QString& text, QString& why) {
  const auto minutes = IntIn(text, 0, 24 * 60);
  if (!minutes) why = Q(kBadTolerance).arg(text);
  return minutes;
}

namespace {

// Applied to the resolved date rather than the typed text, so words are covered too: last-month in
// January 2000 resolves to December 1999 and is refused. kBadYear repeats the bounds.
bool StampYear(const PcDateTime& t) { return t.year >= 2000 && t.year <= 2042; }

}  // namespace

// The result holds options when the arguments are good. Help and version also come back without
// options but with kExitAllRead, so missing options mean there is nothing to run, not that parsing
// failed; the exit code tells the two apart.
ParseOutcome ParseCliOptions(const QStringList& arguments, const PcDateTime& now) {
  QCommandLineParser parser;
  // Makes -port mean --port; by default Qt would read it as the bundled letters p, o, r and t.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const OptionRow& row : OptionRows()) {
    QCommandLineOption option(row.names, Q(row.description));
    if (row.value != nullptr) option.setValueName(Q(row.value));
    parser.addOption(option);
  }
  // parse() reports a failure to the caller, where process() would print its own message and end
  // the program with its own exit code.
  if (!parser.parse(arguments)) return Fail(parser.errorText());
  // Comes before the checks of the line and the jobs, so --help works alone. An unknown option
  // still fails first, and help wins over version when both are given.
  if (parser.isSet(QStringLiteral("help"))) return ParseOutcome{std::nullopt, kExitAllRead, HelpText().toStdString()};
  if (parser.isSet(QStringLiteral("version")))
    return ParseOutcome{std::nullopt, kExitAllRead, std::string(kProgram) + " " + TALVIK_VERSION + "\n"};
  // Catches a forgotten pair of dashes, such as "current" for "--current"; the first stray word is
  // named.
  if (!parser.positionalArguments().isEmpty())
    return Fail(QStringLiteral("лишнее \"%1\"").arg(parser.positionalArguments().front()));

  for (const char* name : kSingleValued)
    if (parser.values(QString::fromLatin1(name)).size() > 1) return Fail(Q(kGivenTwiceText).arg(QString::fromLatin1(name)));

  CliOptions o;
  const bool hasPort = parser.isSet(QStringLiteral("port"));
  const bool hasDevice = parser.isSet(QStringLiteral("device"));
  const bool hasTcp = parser.isSet(QStringLiteral("tcp"));
  const bool fromDirectory = parser.isSet(QStringLiteral("node")) || parser.isSet(QStringLiteral("all-nodes"));
  // At most one kind of line may be chosen. Repeats of one kind pass here, since isSet counts an
  // option once, and are dealt with below.
  if (int(hasPort) + int(hasDevice) + int(hasTcp) > 1) return Fail(Q(kBothLines));
  // A node with an address needs no serial line; one without is refused once
  // the directory is read.
  if (!hasPort && !hasDevice && !hasTcp && !fromDirectory) return Fail(Q(kNoLine));
  // With --tcp the list of lines stays empty, so port and device keep their initial values.
  if (hasTcp) {
    if (fromDirectory || parser.isSet(QStringLiteral("phone"))) return Fail(Q(kTcpAndCall));
    const QString text = parser.value(QStringLiteral("tcp"));
    o.tcp = ParseTcpAddress(text.toStdString());
    if (!o.tcp) return Fail(Q(kBadTcp).arg(text));
  } else if (hasPort) {
    for (const QString& text : parser.values(QStringLiteral("port"))) {
      const auto port = IntIn(text, 1, 255);
      if (!port) return Fail(Q(kBadPort).arg(text));
      // A line holds either a port number with an empty path or, below, port 0 with a path. As 0
      // is outside 1..255, it can't be mistaken for a real port.
      o.lines.push_back(CliLine{*port, {}});
    }
  } else if (hasDevice) {
    for (const QString& text : parser.values(QStringLiteral("device"))) {
      if (text.isEmpty()) return Fail(Q(kNoDevice));
      o.lines.push_back(CliLine{0, text.toStdString()});
    }
  }
  // Looks for each line among those before it; find returning the end of that range means it is
  // new. With ports 1, 2, 1 the third is found at the first place and refused.
  for (std::size_t i = 0; i < o.lines.size(); ++i)
    if (std::find(o.lines.begin(), o.lines.begin() + static_cast<std::ptrdiff_t>(i), o.lines[i]) !=
        o.lines.begin() + static_cast<std::ptrdiff_t>(i))
      return Fail(Q(kLineTwice).arg(hasPort ? QString::number(o.lines[i].port) : QString::fromStdString(o.lines[i].device)));
  // The first line is also kept in the single port and device fields; any further ones are in
  // o.lines alone.
  if (!o.lines.empty()) {
    o.port = o.lines.front().port;
    o.device = o.lines.front().device;
  }
  if (parser.isSet(QStringLiteral("speed"))) {
    const QString text = parser.value(QStringLiteral("speed"));
    // The wide range just makes the value positive, so the casts to unsigned are sound; the real
    // limit is membership in kSpeedList. The test of baud comes first because the lambda
    // dereferences it.
    const auto baud = IntIn(text, 1, 1 << 30);
    const bool listed = baud && std::any_of(kSpeedList.begin(), kSpeedList.end(), [&](const SpeedItem& s) {
                          return s.baud == static_cast<std::uint32_t>(*baud);
                        });
    if (!listed) return Fail(Q(kBadSpeed).arg(text));
    o.baud = static_cast<std::uint32_t>(*baud);
  }
  if (parser.isSet(QStringLiteral("address"))) {
    const QString text = parser.value(QStringLiteral("address"));
    const auto address = IntIn(text, 0, 255);
    if (!address) return Fail(Q(kBadAddress).arg(text));
    o.address = static_cast<std::uint8_t>(*address);
  }

  // Counts the ways of choosing whom to call. Zero is allowed: the meter is then reached over the
  // given line without a call.
  const int calls = int(parser.isSet(QStringLiteral("phone"))) + int(parser.isSet(QStringLiteral("node"))) +
                    int(parser.isSet(QStringLiteral("all-nodes")));
  if (calls > 1) return Fail(Q(kTwoCalls));
  if (parser.isSet(QStringLiteral("phone"))) {
    o.phone = parser.value(QStringLiteral("phone")).toStdString();
    // Length is measured in cp1251 bytes, where a Cyrillic letter takes one; in the UTF-8 string
    // it takes two and would use up the limit twice as fast.
    if (Cp1251(o.phone).size() > kDialTextLength) return Fail(Q(kLongPhone));
    // An empty string means no problem was found; any other is the reason shown to the user.
    if (const std::string problem = DialTextProblem(o.phone); !problem.empty())
      return Fail(QStringLiteral("--phone: ") + QString::fromStdString(problem));
  }
  if (parser.isSet(QStringLiteral("node"))) {
    const QString text = parser.value(QStringLiteral("node"));
    const auto node = IntIn(text, 1, 255);
    if (!node) return Fail(Q(kBadNode).arg(text));
    o.node = *node;
  }
  // Has to be set before the checks below, which refuse several lines and the fleet options
  // without it.
  o.allNodes = parser.isSet(QStringLiteral("all-nodes"));
  if (o.lines.size() > 1 && !o.allNodes) return Fail(Q(kManyLinesAlone));
  for (const char* name : {"parallel", "shard", "clock-tolerance"})
    if (parser.isSet(QString::fromLatin1(name)) && !o.allNodes) return Fail(Q(kFleetOnly).arg(QString::fromLatin1(name)));
  if (parser.isSet(QStringLiteral("parallel"))) {
    const QString text = parser.value(QStringLiteral("parallel"));
    const auto n = IntIn(text, 1, kMaxParallel);
    if (!n) return Fail(Q(kBadParallel).arg(text));
    o.parallel = *n;
  }
  if (parser.isSet(QStringLiteral("shard"))) {
    const QString text = parser.value(QStringLiteral("shard"));
    const QStringList parts = text.split(QLatin1Char('/'));
    // The size test guards the indexing. "2/3" gives K = 2 and N = 3; "2" and "1/2/3" split into
    // another number of parts and give nothing; "4/3" parses but fails the K <= N test below.
    const auto k = parts.size() == 2 ? IntIn(parts[0], 1, kMaxShards) : std::nullopt;
    const auto n = parts.size() == 2 ? IntIn(parts[1], 1, kMaxShards) : std::nullopt;
    if (!k || !n || *k > *n) return Fail(Q(kBadShard).arg(text));
    o.shard = ShardSpec{*k, *n};
  }
  if (parser.isSet(QStringLiteral("clock-tolerance"))) {
    QString why;
    const auto minutes = ClockToleranceMinutes(parser.value(QStringLiteral("clock-tolerance")), why);
    if (!minutes) return Fail(why);
    o.clockToleranceMin = *minutes;
  }

  // Naming no job is not an error here; such a command line still parses.
  o.jobs.params = parser.isSet(QStringLiteral("params"));
  o.jobs.current = parser.isSet(QStringLiteral("current"));
  o.jobs.setClock = parser.isSet(QStringLiteral("set-clock"));
  if (parser.isSet(QStringLiteral("hourly"))) {
    const QString text = parser.value(QStringLiteral("hourly"));
    o.jobs.hourly = ResolveDay(text.toStdString(), now);
    if (!o.jobs.hourly) return Fail(Q(kBadDay).arg(text));
    // A date that parses but falls outside the years gets its own message, which names the
    // resolved year.
    if (!StampYear(*o.jobs.hourly)) return Fail(Q(kBadYear).arg(QStringLiteral("hourly")).arg(o.jobs.hourly->year));
  }
  // Both options take a month and differ in their target alone, so one loop writes through a
  // pointer into o.jobs. On 1 March 2011 "yesterday" resolves to 28 February and so stores 1
  // February 2011.
  for (auto [name, slot] : {std::pair{"daily", &o.jobs.daily}, std::pair{"monthly", &o.jobs.monthly}}) {
    const QString option = QString::fromLatin1(name);
    if (!parser.isSet(option)) continue;
    const QString text = parser.value(option);
    *slot = ResolveMonth(text.toStdString(), now);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the user's text is
    // not itself replaced.
    if (!*slot) return Fail(Q(kBadMonth).arg(option, text));
    if (!StampYear(**slot)) return Fail(Q(kBadYear).arg(option).arg((*slot)->year));
  }

  // Without --out the path stays empty; the default directory named in the help is not filled in
  // here.
  o.out = parser.isSet(QStringLiteral("out")) ? std::filesystem::path(parser.value(QStringLiteral("out")).toStdString())
                                              : std::filesystem::path{};
  o.csv = parser.isSet(QStringLiteral("csv"));
  o.json = parser.isSet(QStringLiteral("json"));
  o.quiet = parser.isSet(QStringLiteral("quiet"));
  o.patient = parser.isSet(QStringLiteral("patient"));
  // An absent --db gives an empty string; the fallbacks listed in the help are not applied here.
  o.db = parser.value(QStringLiteral("db")).toStdString();
  return ParseOutcome{o, kExitAllRead, {}};
}

}  // namespace talvik::cli
