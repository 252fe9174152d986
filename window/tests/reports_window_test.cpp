// The window's side of the report viewer, the port names and the
// remembered line settings: "Отчеты…" below the frame, the viewer following
// each job that wrote a report, port items naming their devices, and the
// settings of one run restored by the next.
#include <QSettings>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <functional>

#include "fake_meter_line.h"
#include "port_names.h"
#include "report_viewer.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

class ReportsWindowTest : public ::testing::Test {
 protected:
  ReportsWindowTest() {
    // The settings of these tests go to a folder of their own, never the operator's.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
  }
  std::unique_ptr<TForm1> MakeForm(bool remember = false) {
    TForm1::Options o;
    o.serial = &line;
    o.rememberLineSettings = remember;
    return std::make_unique<TForm1>(o);
  }

  QTemporaryDir config;
  TalvikHome home;
  FakeMeterLine line;
};

TEST_F(ReportsWindowTest, TheReportsButtonLiesBelowTheFrameAndCoversNoControl) {
  auto f = MakeForm();
  f->show();
  auto* button = Control<QPushButton>(*f, "ButtonReports");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Отчеты…"));
  EXPECT_TRUE(button->isVisible());
  const QRect place = button->geometry();
  EXPECT_TRUE(QRect(QPoint(0, 0), f->size()).contains(place));
  // Every control of the layout lies in the frame, the status bar or right
  // of the client area; the button touches none of them.
  EXPECT_FALSE(place.intersects(Control<QWidget>(*f, "GroupBox16")->geometry()));
  EXPECT_FALSE(place.intersects(Control<QWidget>(*f, "StatusBar1")->geometry()));
  for (QWidget* w : f->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w != button && w->isVisible()) {
      EXPECT_FALSE(place.intersects(w->geometry())) << w->objectName().toStdString();
    }
  }
}

TEST_F(ReportsWindowTest, TheViewerOpensBesideTheWindowAndFollowsTheJobThatWroteAReport) {
  auto f = MakeForm();
  f->show();
  f->State().files.Create("1234D2011_04_08_14_05");
  Control<QPushButton>(*f, "ButtonReports")->click();
  auto* viewer = f->findChild<ReportViewer*>(QStringLiteral("ReportViewer"));
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_FALSE(viewer->isModal());
  EXPECT_TRUE(viewer->windowTitle().startsWith(QStringLiteral("Отчеты")));
  EXPECT_TRUE(viewer->ShownFile().empty());

  // The meter is silent: the job still writes its protocol.
  Control<QPushButton>(*f, "Button12")->click();
  const std::filesystem::path monthly = f->State().files.PathOf(ReportFile::Monthly);
  EXPECT_EQ(viewer->ShownFile(), monthly);
  viewer->WaitUntilRead();
  ASSERT_FALSE(viewer->ShownLines().isEmpty());
  EXPECT_TRUE(viewer->ShownLines()[0].startsWith(QStringLiteral("Протокол среднемесячных значений за месяц:")));
  const QString tip = Control<QPushButton>(*f, "ButtonReports")->statusTip();
  EXPECT_TRUE(tip.contains(QString::fromStdString(monthly.string()))) << tip.toStdString();
  // Panel 4 shows the job's own status text, as before: whole, or cut with
  // «…» where the panel is narrower (the wider faces under Wine).
  f->Timer1Timer();
  EXPECT_EQ(PanelWhole(*f), Text(*f, "Label52"));
  const QString panel = Text(*f, "StatusBar1Panel4");
  EXPECT_TRUE(panel == Text(*f, "Label52") ||
              (panel.endsWith(QChar(0x2026)) && Text(*f, "Label52").startsWith(panel.chopped(1))))
      << panel.toStdString();

  // The current identification's list holds the monthly CSV copy beside its report.
  auto* current = viewer->findChild<QListWidget*>(QStringLiteral("CurrentReports"));
  ASSERT_NE(current, nullptr);
  QStringList names;
  for (int i = 0; i < current->count(); ++i) names << current->item(i)->text();
  const QString csv = QString::fromStdString(monthly.stem().string() + ".csv");
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.contains(csv); }))
      << names.join(QLatin1Char('|')).toStdString();

  // A job that writes nothing (the clock) leaves the viewer where it was.
  viewer->ShowFile(f->State().files.PathOf(ReportFile::Parameters));
  Control<QPushButton>(*f, "Button5")->click();
  EXPECT_EQ(viewer->ShownFile(), f->State().files.PathOf(ReportFile::Parameters));
}

TEST_F(ReportsWindowTest, PortItemsNameTheirDevicesUpToTheHighestLinkAndStartTakesTheNumber) {
#ifdef _WIN32
  GTEST_SKIP() << "comN links are the Linux mapping; Windows names its ports itself";
#endif
  std::filesystem::create_symlink("/dev/null", home.Root() / "com1");
  std::filesystem::create_symlink(home.Root() / "no-such-tty", home.Root() / "com12");
  std::ofstream(home.Root() / "com3") << "a file, no link";
  auto f = MakeForm();
  auto* ports = Control<QComboBox>(*f, "ComboBox1");
  // COM 1..12, then the serial devices this system has, items of their own, then «TCP».
  ASSERT_GE(ports->count(), 13);
  EXPECT_EQ(ports->itemText(ports->count() - 1), QStringLiteral("TCP"));
  for (int i = 12; i < ports->count() - 1; ++i) EXPECT_TRUE(ports->itemText(i).startsWith(QStringLiteral("/dev/tty")));
  EXPECT_EQ(ports->itemText(0), QStringLiteral("1  (/dev/null)"));
  EXPECT_EQ(ports->itemText(11),
            QStringLiteral("12  (%1, нет устройства)").arg(QString::fromStdString((home.Root() / "no-such-tty").string())));
  EXPECT_TRUE(ports->itemText(1).startsWith(QStringLiteral("2  (/dev/ttyS1")));
  EXPECT_EQ(ports->itemText(2), QStringLiteral("3  (нет устройства)"));
  // A /dev/ttyS node exists without a port behind it: only Qt's enumeration tells.
  const bool ttyS8 = EnumeratedPorts().contains(QStringLiteral("/dev/ttyS8"));
  EXPECT_EQ(ports->itemText(8), ttyS8 ? QStringLiteral("9  (/dev/ttyS8)") : QStringLiteral("9  (/dev/ttyS8, нет устройства)"));
  EXPECT_TRUE(ports->toolTip().startsWith(QStringLiteral("Последовательные порты системы:"))) << ports->toolTip().toStdString();

  ports->setCurrentIndex(11);
  Control<QPushButton>(*f, "Button13")->click();
  EXPECT_EQ(f->State().link.session.portNumber, 12);
  Control<QPushButton>(*f, "Button14")->click();
  ports->setEditText(QStringLiteral("3"));  // typed, as before
  Control<QPushButton>(*f, "Button13")->click();
  EXPECT_EQ(f->State().link.session.portNumber, 3);
}

TEST(PortNumberText, TakesTheNumberOfAnItemAndLeavesTypedTextAlone) {
  const std::pair<const char*, const char*> cases[] = {
      {"1  (/dev/ttyUSB0)", "1"}, {"12  (/dev/ttyS11, нет устройства)", "12"}, {"3", "3"},
      {"1 x", "1 x"},  // refused by Start, as any text that is not a number
      {"2  (/dev/ttyS1", "2  (/dev/ttyS1"}, {"", ""},
  };
  for (const auto& [box, number] : cases) {
    EXPECT_EQ(PortNumberText(QString::fromUtf8(box)), QString::fromUtf8(number)) << box;
  }
}

TEST_F(ReportsWindowTest, LineSettingsOfOneRunAreRestoredByTheNextAndMisfitsFallBack) {
  {
    std::ofstream ini(home.Root() / "gsm_csd.ini", std::ios::binary);
    ini << "[baza]\r\nkol_uzlov=2\r\ntel_1=ATD+79001112233\r\nname_u1=One\r\ntel_2=ATD+79004445566\r\nname_u2=Two\r\n";
  }
  {
    auto f = MakeForm(true);
    Control<QComboBox>(*f, "ComboBox10")->setCurrentIndex(2);
    Control<QComboBox>(*f, "ComboBox11")->setCurrentIndex(7);
    Control<QComboBox>(*f, "ComboBox1")->setCurrentIndex(3);
    Control<QCheckBox>(*f, "CheckBox2")->setChecked(true);
    Control<QComboBox>(*f, "ComboBox3")->setCurrentIndex(1);
    f->close();
  }
  QString speed;
  {
    auto f = MakeForm(true);
    speed = Control<QComboBox>(*f, "ComboBox10")->itemText(2);
    EXPECT_EQ(Text(*f, "ComboBox10"), speed);
    EXPECT_EQ(Text(*f, "ComboBox11"), QStringLiteral("7"));
    EXPECT_EQ(Text(*f, "ComboBox1"), QStringLiteral("4"));  // the box shows the number, the list the device
    EXPECT_TRUE(Control<QCheckBox>(*f, "CheckBox2")->isChecked());
    EXPECT_EQ(Text(*f, "ComboBox3"), QStringLiteral("Two"));
    EXPECT_EQ(Text(*f, "Edit1"), QStringLiteral("ATD+79004445566"));  // as when the node is chosen
  }
  // Start keeps what it went with at once.
  {
    auto f = MakeForm(true);
    Control<QComboBox>(*f, "ComboBox11")->setCurrentIndex(9);
    Control<QPushButton>(*f, "Button13")->click();
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("talvik"), QStringLiteral("talvarc"));
    EXPECT_EQ(s.value(QStringLiteral("line/address")).toString(), QStringLiteral("9"));
    Control<QComboBox>(*f, "ComboBox11")->setCurrentIndex(7);
    f->close();
  }
  // A window that does not remember starts from the defaults.
  {
    auto f = MakeForm(false);
    EXPECT_EQ(Text(*f, "ComboBox11"), QStringLiteral("0"));
    EXPECT_FALSE(Control<QCheckBox>(*f, "CheckBox2")->isChecked());
  }
  {
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("talvik"), QStringLiteral("talvarc"));
    s.setValue(QStringLiteral("line/port"), QStringLiteral("99"));
    s.setValue(QStringLiteral("line/address"), QStringLiteral("300"));
    s.setValue(QStringLiteral("line/speed"), QStringLiteral("1200,X"));
    s.setValue(QStringLiteral("line/node"), QStringLiteral("Gone"));
  }
  auto f = MakeForm(true);
  EXPECT_EQ(Text(*f, "ComboBox10"), QStringLiteral("115200,N,8,1"));
  EXPECT_EQ(Text(*f, "ComboBox11"), QStringLiteral("0"));
  EXPECT_EQ(Text(*f, "ComboBox1"), QStringLiteral("1"));
  EXPECT_EQ(Text(*f, "ComboBox3"), QStringLiteral("Узел учета"));
  EXPECT_TRUE(Control<QCheckBox>(*f, "CheckBox2")->isChecked());  // still fits
}

TEST_F(ReportsWindowTest, ASettingsFileThatIsNoSmallRegularFileIsLeftAloneAndTheWindowComesUp) {
  const std::filesystem::path file = std::filesystem::path(config.path().toStdString()) / "talvik" / "talvarc.ini";
  std::filesystem::create_directories(file.parent_path());
  const std::string big = "[line]\naddress=7\n" + std::string(kMaxSettingsFileBytes, '#');
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
#ifndef _WIN32
      {"fifo", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
#endif
      {"directory", [&] { std::filesystem::create_directory(file); }},
      {"over 64 KB", [&] { std::ofstream(file, std::ios::binary) << big; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    c.make();
    const std::filesystem::file_type type = std::filesystem::symlink_status(file).type();
    {
      auto f = MakeForm(true);  // a FIFO would hold it here for good
      EXPECT_EQ(Text(*f, "ComboBox11"), QStringLiteral("0"));  // the default
      Control<QComboBox>(*f, "ComboBox11")->setCurrentIndex(9);
      Control<QPushButton>(*f, "Button13")->click();
      f->close();
    }
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), type);
    if (type == std::filesystem::file_type::regular) {
      std::ifstream in(file, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), big);
    }
  }
  // A small regular file is read as before.
  std::filesystem::remove_all(file);
  std::ofstream(file, std::ios::binary) << "[line]\naddress=7\n";
  auto f = MakeForm(true);
  EXPECT_EQ(Text(*f, "ComboBox11"), QStringLiteral("7"));
}

}  // namespace
}  // namespace talvik::testing
