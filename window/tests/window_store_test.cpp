// The window and the store of readings, against the simulated meter: each
// job's readings stored once it has ended and shown by «История…»; a store
// that cannot be written leaves the report, says so in the status, and the
// next job tries again.
#include <QCheckBox>
#include <QDateEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <fstream>

#include "chart_view.h"
#include "cp1251.h"
#include "form_parts.h"
#include "history_window.h"
#include "month_summary_window.h"
#include "report_viewer.h"
#include "metersim_process.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

// Each test runs an identification and monthly reads in a window that stores its readings, then
// compares the status text with what is on disk. By default the store is talvik.sqlite in the home
// folder, and TALVIK_DB can point it elsewhere. The report file and the store are written
// separately, so one can succeed while the other fails. The history window reads the store back
// and follows new jobs while it is open.
class WindowStoreTest : public ::testing::Test {
 protected:
  WindowStoreTest() : meter({"--link", (home.Root() / "com1").string()}) {}
  // The variable belongs to the whole process, so it is cleared here even when a test fails
  // halfway. Otherwise the next test would use this one's path.
  ~WindowStoreTest() override { qunsetenv("TALVIK_DB"); }
  static TForm1::Options Storing() {
    TForm1::Options o;
    o.storeReadings = true;
    return o;
  }
  static void Press(TForm1& f, const char* name) { Control<QPushButton>(f, name)->click(); }
  // The date must be set before the press, because the job reads the month of the chosen day: 10
  // February 2011 gives the record 2011-02.
  static void MonthlyOf(TForm1& f, const QDate& day) {
    Control<QDateEdit>(f, "DateTimePicker1")->setDate(day);
    Press(f, "Button12");
  }

  // Declared before the meter, whose link path is built from this folder in the constructor.
  // Members are destroyed in reverse, so the simulator goes first.
  TalvikHome home;
  MeterSimProcess meter;
};

TEST_F(WindowStoreTest, JobsAreStoredAndTheHistoryWindowShowsThem) {
  TForm1 f(Storing());
  Press(f, "Button13");  // Start: the identification
  ASSERT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Параметры записаны"));
  MonthlyOf(f, QDate(2011, 2, 10));
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Архивы записаны"));
  EXPECT_TRUE(std::filesystem::exists(home.Root() / "talvik.sqlite"));

  // The button sits in the row of «Отчеты…», clear of it.
  const QPushButton* reports = Control<QPushButton>(f, "ButtonReports");
  const QPushButton* history = Control<QPushButton>(f, "ButtonHistory");
  EXPECT_EQ(history->text(), QStringLiteral("История…"));
  EXPECT_EQ(history->geometry().top(), reports->geometry().top());
  EXPECT_FALSE(history->geometry().intersects(reports->geometry()));
  EXPECT_LE(history->geometry().right(), f.width());

  Press(f, "ButtonHistory");
  HistoryWindow* w = f.History();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(Text(*w, "HistoryMeter"), QStringLiteral("40123"));
  // Kind and period are chosen first, then ShowRecords fills the slots. There is one per month of
  // the period, stored or not, so the index is the month minus one: 0 is January, 1 is February.
  w->SelectKind(ArchiveKind::Monthly);
  w->SelectPeriod(QDate(2011, 1, 1), QDate(2011, 12, 31));
  w->ShowRecords();
  ASSERT_EQ(w->Slots().size(), 12u);
  EXPECT_FALSE(w->Slots()[0].record.has_value());
  ASSERT_TRUE(w->Slots()[1].record.has_value());
  const auto* table = Control<QTableWidget>(*w, "HistoryTable");
  EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("нет в базе"));
  EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("2011-02"));
  EXPECT_TRUE(Text(*w, "HistorySummary").startsWith(QStringLiteral("Записей: 1 из 12, нет в базе: 11")));

  // A second month read while the window is open shows at once.
  MonthlyOf(f, QDate(2011, 3, 10));
  // ShowRecords is not called again: the end of the job refreshes the open window by itself.
  EXPECT_TRUE(w->Slots()[2].record.has_value());

  const std::filesystem::path csv = home.Root() / "history.csv";
  // An empty result means success; otherwise it holds the error text.
  EXPECT_TRUE(w->ExportCsv(csv).isEmpty());
  std::ifstream in(csv, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file must begin with the UTF-8 byte order mark. The searches below include the line break,
  // so they match only at the start of a line.
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(bytes.find("\r\n2011-02;"), std::string::npos);
  EXPECT_NE(bytes.find("\r\n2011-01: нет в базе\r\n"), std::string::npos);

  w->ShowCharts();
  ASSERT_NE(w->Charts(), nullptr);
  EXPECT_TRUE(w->Charts()->isVisible());
}

// Right after an hourly job the history window opens on the day read, not
// on the PC's yesterday: the simulator keeps 2011-03-02, its 24 hours stored.
TEST_F(WindowStoreTest, TheHistoryWindowOpensOnThePickedMetersLatestStoredDay) {
  TForm1 f(Storing());
  Press(f, "Button13");
  ASSERT_EQ(f.State().link.session.failureFlag, 0);
  Control<QDateEdit>(f, "DateTimePicker1")->setDate(QDate(2011, 3, 2));
  Press(f, "Button9");
  ASSERT_EQ(Text(f, "Label52"), QStringLiteral("Архивы записаны"));
  Press(f, "ButtonHistory");
  HistoryWindow* w = f.History();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(Control<QDateEdit>(*w, "HistoryFrom")->date(), QDate(2011, 3, 2));
  EXPECT_EQ(Control<QDateEdit>(*w, "HistoryTo")->date(), QDate(2011, 3, 2));
  ASSERT_EQ(w->Slots().size(), 24u);
  for (const HistorySlot& s : w->Slots()) EXPECT_TRUE(s.record.has_value()) << s.label;
  EXPECT_TRUE(Text(*w, "HistorySummary").startsWith(QStringLiteral("Записей: 24 из 24, нет в базе: 0")))
      << Text(*w, "HistorySummary").toStdString();
}

// February 2011 read by the daily job, then «Сводка за месяц…»: the
// simulator's integrators grow Q1 by 900 and M1 by 30000 raw units a day,
// 28 days at maximum flows of 50 (counters / 100, 3 decimals): 252.000 Gcal
// and 8400.000 t;
// every one of its daily records carries T1<, P1> and G1>.
TEST_F(WindowStoreTest, TheMonthsSummaryIsWrittenListsWhoNeedsAttentionAndOpensInTheViewer) {
  TForm1 f(Storing());
  f.show();
  Press(f, "Button13");
  ASSERT_EQ(f.State().link.session.failureFlag, 0);
  Control<QDateEdit>(f, "DateTimePicker1")->setDate(QDate(2011, 2, 10));
  Press(f, "Button11");
  ASSERT_EQ(Text(f, "Label52"), QStringLiteral("Архивы записаны"));

  // In the row of «Отчеты…», clear of every other control there.
  const QPushButton* button = Control<QPushButton>(f, "ButtonSummary");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Сводка за месяц…"));
  for (const char* other : {"ButtonReports", "ButtonHistory", "EditAddress", "AddressCaption2", "GroupBox16"}) {
    const QRect r = Control<QWidget>(f, other)->geometry();
    EXPECT_FALSE(button->geometry().intersects(r)) << other;
    EXPECT_LE(r.right(), f.width()) << other;
  }
  EXPECT_EQ(button->geometry().top(), Control<QWidget>(f, "ButtonReports")->geometry().top());

  Press(f, "ButtonSummary");
  MonthSummaryWindow* w = f.Summary();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(Control<QPushButton>(*w, "SummaryView")->isEnabled());
  w->SelectMonth(2011, 2);
  Control<QPushButton>(*w, "SummaryMake")->click();
  const std::filesystem::path file = home.Root() / "arc" / "svodka_2011_02.txt";
  ASSERT_EQ(w->Written(), file) << Text(*w, "SummaryStatus").toStdString();
  EXPECT_TRUE(std::filesystem::exists(home.Root() / "arc" / "svodka_2011_02.csv"));
  EXPECT_TRUE(Text(*w, "SummaryStatus").startsWith(QStringLiteral("Сводка записана: ")));
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string text = Utf8FromCp1251(bytes);
  EXPECT_NE(text.find("| 40123     | Гкал |     252.000 |"), std::string::npos) << text;
  EXPECT_NE(text.find("| т    |    8400.000 |"), std::string::npos) << text;
  // B1 grows 235000 a day in 1/10000 h, Tc 239000: 658.00 h worked, 0.4 h a day abnormal.
  EXPECT_NE(text.find("|      658.00 |      658.00 |       11.20 |       11.20 | 0       |"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nПериод: с 01.02.2011 00:00 по 28.02.2011 24:00\r\n"), std::string::npos) << text;
  // Identified today, years after February; 23.9 h of mains a day; the same situations every day.
  const QString list = Control<QPlainTextEdit>(*w, "SummaryAttention")->toPlainText();
  EXPECT_TRUE(list.startsWith(QStringLiteral("Требуют внимания:\n  Прибор 40123: исправная идентификация только после "
                                             "периода: ")))
      << list.toStdString();
  EXPECT_TRUE(list.endsWith(QStringLiteral("\n  Прибор 40123: сеть отключалась (Тс меньше 24 ч): 28 дн.: 01.02–28.02, "
                                           "с 2011-02-01 00:00\n"
                                           "  Прибор 40123: НС в суточном архиве: T1< P1> G1> (записей: 28): 01.02–28.02, "
                                           "с 2011-02-01 00:00\n")))
      << list.toStdString();

  // By the reporting day (25 on the simulator): from 26 January to 25 February.
  Control<QCheckBox>(*w, "SummaryReportingDay")->setChecked(true);
  Control<QPushButton>(*w, "SummaryMake")->click();
  std::ifstream again(file, std::ios::binary);
  const std::string byDay = Utf8FromCp1251(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()));
  EXPECT_NE(byDay.find("\r\nПериод: с 26.01.2011 00:00 по 25.02.2011 24:00 (отчетный день 25, приборов: 1)\r\n"),
            std::string::npos)
      << byDay;

  Control<QPushButton>(*w, "SummaryView")->click();
  ReportViewer* viewer = f.findChild<ReportViewer*>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->ShownFile().filename(), file.filename());
}

// Stop, then Start with «gsm» checked (the identification waits for a call)
// on a line whose meter has not been identified: the current values it reads
// are not filed under the meter identified before Stop.
TEST_F(WindowStoreTest, CurrentValuesAfterStopAndStartBeforeTheIdentificationAreNotStored) {
  TForm1 f(Storing());
  Press(f, "Button13");
  ASSERT_EQ(Text(f, "Label52"), QStringLiteral("Параметры записаны"));
  Press(f, "Button4");
  ASSERT_EQ(Text(f, "Label52").indexOf(QStringLiteral("в базу не записано")), -1) << Text(f, "Label52").toStdString();
  Press(f, "Button14");
  Control<QCheckBox>(f, "CheckBox2")->setChecked(true);
  Press(f, "Button13");
  Press(f, "Button4");
  EXPECT_TRUE(Text(f, "Label52").endsWith(QStringLiteral("; в базу не записано: прибор не идентифицирован")))
      << Text(f, "Label52").toStdString();
  StoreLocation where;
  where.file = home.Root() / "talvik.sqlite";
  ReadingStore store(where);
  ASSERT_TRUE(store.Open().isEmpty());
  QSqlQuery q(store.Database());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM jobs WHERE kind = 'current'")) && q.next());
  EXPECT_EQ(q.value(0).toInt(), 1);  // the first, identified one only
}

// Another program holds the SQLite store's write lock when a job ends: the
// window goes on handling its events while the write waits (here the very
// timer that lets the lock go), and the job's status is then the plain one.
TEST_F(WindowStoreTest, TheWindowAnswersWhileAStoreWriteWaits) {
  TForm1 f(Storing());
  Press(f, "Button13");
  ASSERT_EQ(Text(f, "Label52"), QStringLiteral("Параметры записаны"));
  bool answered = false;
  {
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-writer"));
    other.setDatabaseName(QString::fromStdString((home.Root() / "talvik.sqlite").string()));
    ASSERT_TRUE(other.open());
    QSqlQuery lock(other);
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
    // Once the job has set its end status it is in its store write: the
    // window's own thread then lets the lock go.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &f, [&] {
      if (Text(f, "Label52") != QStringLiteral("Архивы записаны")) return;
      poll.stop();
      answered = true;
      QSqlQuery(other).exec(QStringLiteral("COMMIT"));
    });
    poll.start(100);
    MonthlyOf(f, QDate(2011, 2, 10));
    EXPECT_TRUE(answered);
    EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Архивы записаны"));
    other.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("other-writer"));
  StoreLocation where;
  where.file = home.Root() / "talvik.sqlite";
  ReadingStore store(where);
  EXPECT_EQ(StoredRecords(store, "40123", ArchiveKind::Monthly, {2011, 1, 1, 0}, {2011, 12, 31, 23}).rows.size(), 1u);
}

TEST_F(WindowStoreTest, AStoreThatCannotBeWrittenLeavesTheReportAndTheNextJobTriesAgain) {
  std::ofstream(home.Root() / "plain").put('x');
  const std::filesystem::path file = home.Root() / "plain" / "talvik.sqlite";
  qputenv("TALVIK_DB", QByteArray("sqlite:") + QByteArray::fromStdString(file.string()));
  TForm1 f(Storing());
  Press(f, "Button13");
  EXPECT_TRUE(Text(f, "Label52").startsWith(QStringLiteral("Параметры записаны; в базу не записано: нет папки ")))
      << Text(f, "Label52").toStdString();
  MonthlyOf(f, QDate(2011, 2, 10));
  EXPECT_TRUE(Text(f, "Label52").startsWith(QStringLiteral("Архивы записаны; в базу не записано: ")));
  // The status bar's last panel: one line within its width, cut with «…»,
  // the whole text its tool-tip; the history window shows it whole.
  f.show();
  f.Timer1Timer();
  const auto* panel = Control<QLabel>(f, "StatusBar1Panel4");
  const QString whole = Text(f, "Label52");
  EXPECT_FALSE(panel->text().contains(QLatin1Char('\n')));
  EXPECT_TRUE(panel->text().endsWith(QChar(0x2026))) << panel->text().toStdString();
  EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width());
  EXPECT_LE(panel->geometry().right(), f.width());
  EXPECT_EQ(panel->toolTip(), whole);
  Press(f, "ButtonHistory");
  ASSERT_NE(f.History(), nullptr);
  const auto* problem = Control<QLabel>(*f.History(), "HistoryStoreProblem");
  EXPECT_TRUE(problem->isVisible());
  EXPECT_EQ(problem->text(), QStringLiteral("Последнее задание: ") + whole.mid(whole.indexOf(QStringLiteral("в базу"))));
  const std::filesystem::path report = f.State().files.PathOf(ReportFile::Monthly);
  ASSERT_TRUE(std::filesystem::exists(report));
  const auto size = std::filesystem::file_size(report);
  EXPECT_GT(size, 500u);

  std::filesystem::remove(home.Root() / "plain");
  std::filesystem::create_directory(home.Root() / "plain");
  MonthlyOf(f, QDate(2011, 3, 10));
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Архивы записаны"));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_GT(std::filesystem::file_size(report), size);
  EXPECT_FALSE(problem->isVisible());
}

// A text of several lines (a database driver's) shows as one line.
TEST(StatusPanel, ATextOfSeveralLinesIsOneLineCutToThePanelWithTheWholeTextItsToolTip) {
  QLabel panel;
  panel.setFrameShape(QFrame::Panel);
  panel.resize(200, 18);
  panel.show();
  struct Case {
    QString text;
    QString shown;  // empty: cut with «…»
    QString tip;
  };
  const QString twoLines = QStringLiteral("Архивы записаны; в базу не записано: ошибка\nQPSQL: Невозможно создать запрос");
  for (const Case& c : {Case{QStringLiteral("Остановлено"), QStringLiteral("Остановлено"), QString()},
                        Case{QStringLiteral("a\nb"), QStringLiteral("a b"), QStringLiteral("a\nb")},
                        Case{twoLines, QString(), twoLines}}) {
    form::SetPanelText(&panel, c.text);
    if (c.shown.isEmpty()) {
      EXPECT_TRUE(panel.text().endsWith(QChar(0x2026))) << panel.text().toStdString();
      EXPECT_FALSE(panel.text().contains(QLatin1Char('\n')));
    } else {
      EXPECT_EQ(panel.text(), c.shown);
    }
    EXPECT_LE(panel.fontMetrics().horizontalAdvance(panel.text()), panel.contentsRect().width());
    EXPECT_EQ(panel.toolTip(), c.tip);
  }
}

}  // namespace
}  // namespace talvik::testing
