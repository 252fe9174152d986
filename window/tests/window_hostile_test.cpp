// The window against what a dispatch centre's desk may hold: a talvarc-cli
// reading a meter of the same serial number in the same minute into the same
// report folder (each program its own files), and a store address with a
// password malformed in any way (the «История…» box and the job's status
// never show the password).
#include <QProcess>

#include <fstream>

#include "metersim_process.h"
#include "window_test_support.h"

#include <QDateEdit>

namespace talvik::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char kSecret[] = "Hv5-secret-Qr";

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The command line program, always ended.
class CliBeside {
 public:
  explicit CliBeside(const QStringList& args) {
    process_.start(QStringLiteral(TALVARC_CLI_BINARY), args);
    process_.waitForStarted(10000);
  }
  ~CliBeside() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  int Finish() {
    // The window's event loop may have seen it end already.
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(60000)) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  QString Err() { return QString::fromUtf8(process_.readAllStandardError()); }

 private:
  QProcess process_;
};

class WindowHostileTest : public ::testing::Test {
 protected:
  WindowHostileTest() : meter({"--link", (home.Root() / "com1").string()}) {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home.Root() / "config").string()));
  }
  ~WindowHostileTest() override {
    qunsetenv("TALVIK_DB");
    qunsetenv("XDG_CONFIG_HOME");
  }
  static TForm1::Options Storing() {
    TForm1::Options o;
    o.storeReadings = true;
    return o;
  }
  static void Press(TForm1& f, const char* name) { Control<QPushButton>(f, name)->click(); }

  TalvikHome home;
  MeterSimProcess meter;
};

TEST_F(WindowHostileTest, TheWindowAndACommandLineInOneMinuteWriteFilesOfTheirOwn) {
  MeterSimProcess other;
  CliBeside cli({"--device", QString::fromStdString(other.DevicePath()), "--monthly", "2011-02", "--quiet"});
  TForm1 f;
  Press(f, "Button13");  // Start: the identification
  ASSERT_EQ(f.State().link.session.failureFlag, 0);
  Control<QDateEdit>(f, "DateTimePicker1")->setDate(QDate(2011, 2, 10));
  Press(f, "Button12");
  EXPECT_EQ(Text(f, "Label52"), QStringLiteral("Архивы записаны"));
  ASSERT_EQ(cli.Finish(), 0) << cli.Err().toStdString();

  std::vector<fs::path> reports;
  for (const auto& entry : fs::directory_iterator(home.Root() / "arc"))
    if (entry.path().filename().string().ends_with("_mes.txt")) reports.push_back(entry.path());
  ASSERT_EQ(reports.size(), 2u);
  const fs::path own = f.State().files.PathOf(ReportFile::Monthly);
  EXPECT_TRUE(reports[0] == own || reports[1] == own);
  // The base name the window shows is that of its own files.
  EXPECT_EQ(Text(f, "Edit2").toStdString() + "_mes.txt", own.filename().string());
  // Each file one whole report of the month, the same meter tables giving the same bytes.
  for (const fs::path& report : reports) EXPECT_EQ(Count(ReadAll(report), ":2011.02\r\n"), 1u) << report;
  EXPECT_EQ(ReadAll(reports[0]), ReadAll(reports[1]));
}

TEST_F(WindowHostileTest, AMalformedStoreAddressWithAPasswordIsNeverShown) {
  const char* malformed[] = {
      "postgresql://poller:PW@127.0.0.1:99999/talvik",
      "postgresql://poller:PW@127.0.0.1 x/talvik",
      "postgresql://poller:PW@[::1/talvik",
      "postgresql://poller@127.0.0.1:1/talvik?password=PW",
      "poller:PW@127.0.0.1/talvik",
  };
  const fs::path ini = home.Root() / "config" / "talvik" / "talvarc.ini";
  for (const bool fromSettings : {false, true}) {
    for (const char* pattern : malformed) {
      std::string url = pattern;
      url.replace(url.find("PW"), 2, kSecret);
      SCOPED_TRACE(url + (fromSettings ? " (settings)" : " (TALVIK_DB)"));
      if (fromSettings) {
        fs::create_directories(ini.parent_path());
        std::ofstream(ini) << "[store]\nurl=\"" << url << "\"\n";
      } else {
        qputenv("TALVIK_DB", QByteArray::fromStdString(url));
      }
      MessageBoxCatcher boxes;
      TForm1 f(Storing());
      Press(f, "Button13");
      const QString status = Text(f, "Label52");
      EXPECT_TRUE(status.startsWith(QStringLiteral("Параметры записаны; в базу не записано: "))) << status.toStdString();
      Press(f, "ButtonHistory");
      ASSERT_TRUE(WaitFor([&] { return !boxes.texts.isEmpty(); }, 5000));
      const QString box = boxes.texts.join(QLatin1Char('\n'));
      EXPECT_TRUE(box.startsWith(fromSettings ? QStringLiteral("файл настроек (store/url): ")
                                              : QStringLiteral("TALVIK_DB: ")))
          << box.toStdString();
      for (const QString& shown : {status, box, Text(f, "Edit2")})
        EXPECT_FALSE(shown.contains(QString::fromLatin1(kSecret))) << shown.toStdString();
      qunsetenv("TALVIK_DB");
      fs::remove(ini);
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(home.Root())) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(ReadAll(entry.path()).find(kSecret), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace talvik::testing
