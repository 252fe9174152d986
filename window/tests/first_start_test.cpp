// First start on a fresh account: no report folder under the root. The
// window says where it wants it, without making it and without blocking.
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "fake_meter_line.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

namespace fs = std::filesystem;

QMessageBox* FirstStartBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("NoReportDirBox") && w->isVisible()) return qobject_cast<QMessageBox*>(w);
  return nullptr;
}

std::unique_ptr<TForm1> MakeForm(FakeMeterLine& line) {
  TForm1::Options o;
  o.serial = &line;
  auto form = std::make_unique<TForm1>(o);
  form->show();
  return form;
}

struct RootCase {
  const char* subfolder;  // under the test's root; "" for the root itself
  bool quoted;            // the commands need quotes in a shell
};
// Names the case in the test's name: the default would print the bytes of
// the pointer, a new name at every run.
void PrintTo(const RootCase& c, std::ostream* os) { *os << (c.quoted ? "RootWithABlank" : "PlainRoot"); }

class FirstStartTest : public ::testing::TestWithParam<RootCase> {
 protected:
  TalvikHome home;
  FakeMeterLine line;
};

TEST_P(FirstStartTest, NamesTheMissingFolderItsCommandAndThePortLinks) {
  const fs::path root = home.Root() / GetParam().subfolder;
  fs::create_directories(root);
  qputenv("TALVIK_HOME", QByteArray::fromStdString(root.string()));
  fs::remove_all(home.Root() / "arc");
  const QString arc = QString::fromStdString((root / "arc").string());
  const QString com1 = QString::fromStdString((root / "com1").string());
  const QString q = GetParam().quoted ? QStringLiteral("'") : QString();

  auto form = MakeForm(line);
  ASSERT_TRUE(WaitFor([] { return FirstStartBox() != nullptr; }, 2000));
  QMessageBox* box = FirstStartBox();
  EXPECT_FALSE(box->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  const QString text = box->text();
  EXPECT_TRUE(text.contains(QStringLiteral("Каталог отчетов не найден:\n") + arc + QStringLiteral("\n"))) << text.toStdString();
#ifdef _WIN32
  // Typed at the command prompt; COM ports are the system's own.
  const QString dq = GetParam().quoted ? QStringLiteral("\"") : QString();
  EXPECT_TRUE(text.contains(QStringLiteral("mkdir ") + dq + arc + dq + QStringLiteral("\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("порт COMN Windows"))) << text.toStdString();
#else
  EXPECT_TRUE(text.contains(QStringLiteral("mkdir -p ") + q + arc + q + QStringLiteral("\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString((root / "comN").string()))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("ln -sf /dev/ttyUSB0 ") + q + com1 + q)) << text.toStdString();
#endif
  // The folder is looked for at each identification: no restart is needed.
  EXPECT_TRUE(text.contains(QStringLiteral("и нажмите «Старт»: перезапускать программу не нужно."))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("перезапустите"))) << text.toStdString();
  // The window stays usable and the folder stays the operator's to make.
  EXPECT_TRUE(Control<QPushButton>(*form, "Button13")->isEnabled());
  EXPECT_FALSE(fs::exists(root / "arc"));
  box->done(QMessageBox::Ok);
}

INSTANTIATE_TEST_SUITE_P(Roots, FirstStartTest,
                         ::testing::Values(RootCase{"", false}, RootCase{"my talvik", true}));

TEST(FirstStartWithFolderTest, SaysNothingWhenTheFolderIsThere) {
  TalvikHome home;  // makes <root>/arc
  FakeMeterLine line;
  auto form = MakeForm(line);
  EXPECT_FALSE(WaitFor([] { return FirstStartBox() != nullptr; }, 300));
}

// What the note promises: make the folder, press Start, and the reports are
// there, in the same run of the program.
TEST(FirstStartWithFolderTest, StartAfterMakingTheFolderCreatesTheReportsWithoutARestart) {
  TalvikHome home;
  fs::remove_all(home.Root() / "arc");
  FakeMeterLine line;
  line.responder = [](const std::vector<std::uint8_t>& rq) -> std::optional<std::vector<std::uint8_t>> {
    const float value = rq[3] == 0 ? 1234.0f : 0.0f;  // parameter 0: the serial number
    return FakeMeterLine::Answer(rq[1], rq[2], rq[3], rq[4], std::bit_cast<std::uint32_t>(value));
  };
  auto form = MakeForm(line);
  ASSERT_TRUE(WaitFor([] { return FirstStartBox() != nullptr; }, 2000));
  FirstStartBox()->done(QMessageBox::Ok);

  fs::create_directory(home.Root() / "arc");
  MessageBoxCatcher boxes;
  Control<QPushButton>(*form, "Button13")->click();

  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(form->State().files.IsOpen());
  int reports = 0;
  for (const auto& entry : fs::directory_iterator(home.Root() / "arc")) {
    EXPECT_TRUE(entry.path().filename().string().starts_with("1234D")) << entry.path();
    ++reports;
  }
  EXPECT_EQ(reports, 4);
}

QMessageBox* VisibleBox(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<QMessageBox*>(w);
  return nullptr;
}

TEST(FirstStartCreateFolderTest, TheButtonCreatesTheFolderAndTheRootAndSaysWhere) {
  TalvikHome home;
  const fs::path root = home.Root() / "new root";
  qputenv("TALVIK_HOME", QByteArray::fromStdString(root.string()));
  FakeMeterLine line;
  auto form = MakeForm(line);
  ASSERT_TRUE(WaitFor([] { return FirstStartBox() != nullptr; }, 2000));
  auto* create = FirstStartBox()->findChild<QPushButton*>(QStringLiteral("CreateReportFolder"));
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->text(), QStringLiteral("Создать каталог"));
  create->click();
  EXPECT_TRUE(fs::is_directory(root / "arc"));
  ASSERT_TRUE(WaitFor([] { return VisibleBox("ReportDirCreatedBox") != nullptr; }, 2000));
  EXPECT_TRUE(VisibleBox("ReportDirCreatedBox")->text().contains(QString::fromStdString((root / "arc").string())));
  EXPECT_EQ(FirstStartBox(), nullptr);
  VisibleBox("ReportDirCreatedBox")->done(QMessageBox::Ok);
}

TEST(FirstStartCreateFolderTest, AFolderThatCannotBeMadeKeepsTheNoteWithTheReason) {
  TalvikHome home;
  const fs::path root = home.Root() / "a file";
  std::ofstream(root) << "not a folder";
  qputenv("TALVIK_HOME", QByteArray::fromStdString(root.string()));
  FakeMeterLine line;
  auto form = MakeForm(line);
  ASSERT_TRUE(WaitFor([] { return FirstStartBox() != nullptr; }, 2000));
  FirstStartBox()->findChild<QPushButton*>(QStringLiteral("CreateReportFolder"))->click();
  ASSERT_TRUE(WaitFor([] { return FirstStartBox() != nullptr; }, 2000));
  const QString text = FirstStartBox()->text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось создать каталог: "))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Каталог отчетов не найден:"))) << text.toStdString();
  EXPECT_EQ(VisibleBox("ReportDirCreatedBox"), nullptr);
  FirstStartBox()->done(QMessageBox::Ok);
}

}  // namespace
}  // namespace talvik::testing
