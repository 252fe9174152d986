// The port box: the system's serial devices as items of their own after
// COM 1..N, the box's own text short, the list filled afresh when it opens,
// a picked device remembered; and the port message's command for the clipboard.
#include <QAbstractItemView>
#include <QClipboard>
#include <QSettings>
#include <QTemporaryDir>

#include <fstream>

#include "fake_meter_line.h"
#include "port_box.h"
#include "port_names.h"
#include "port_open_diagnosis.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

namespace fs = std::filesystem;

// The listing works on the folders it is handed, so a scratch tree takes the place of /dev.
// Adapters count when their name ends in a number, while a ttyS port also has to be among the
// enumerated ones.
TEST(ListSerialDevices, AdaptersThatExistAndTheLegacyPortsTheSystemKnowsInNumberOrderWithTheirPersistentNames) {
#ifdef _WIN32
  GTEST_SKIP() << "device files and by-id links are POSIX; Windows lists its COM ports through Qt's enumeration";
#endif
  const fs::path dir = MakeScratchFolder("talvik_dev");
  const fs::path dev = dir / "dev";
  const fs::path byId = dir / "by-id";
  fs::create_directories(dev);
  fs::create_directories(byId);
  // Plain files will do, as names and existence decide. ttyUSB10 is made before ttyUSB2 because
  // sorting by text would also put 10 first; only sorting by number gives 2, 10.
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyUSBx", "tty5", "console"})
    std::ofstream(dev / name) << "";
  // The target is relative to the link's own folder, so it has to be resolved from by-id before it
  // can match dev/ttyUSB2.
  fs::create_symlink("../dev/ttyUSB2", byId / "usb-FTDI_FT232R_A10-if00-port0");
  // Of the two ttyS files just ttyS1 is enumerated, which is why ttyS0 is missing from the
  // expected list.
  const QStringList enumerated{QString::fromStdString((dev / "ttyS1").string())};
  const std::vector<SerialDeviceEntry> found = ListSerialDevices(dev, byId, enumerated);
  std::vector<std::string> paths;
  for (const SerialDeviceEntry& e : found) paths.push_back(fs::path(e.path).filename().string());
  EXPECT_EQ(paths, (std::vector<std::string>{"ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS1"}));
  ASSERT_EQ(found[0].byIdNames.size(), 1u);
  EXPECT_EQ(found[0].byIdNames[0], (byId / "usb-FTDI_FT232R_A10-if00-port0").string());
  EXPECT_TRUE(found[1].byIdNames.empty());
  fs::remove_all(dir);
}

class PortBoxWindowTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so config already has its path; the redirect has to
  // come before a form opens its settings.
  PortBoxWindowTest() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path()); }
  std::unique_ptr<TForm1> MakeForm(bool remember = false) {
    TForm1::Options o;
    // The form gets a bare pointer to the fixture's line, so each form must be gone before the
    // fixture is.
    o.serial = &line;
    o.rememberLineSettings = remember;
    return std::make_unique<TForm1>(o);
  }
  static PortBox* Box(TForm1& f) { return Control<PortBox>(f, "ComboBox1"); }
  QTemporaryDir config;
  TalvikHome home;
  FakeMeterLine line;
};

TEST_F(PortBoxWindowTest, TheBoxShowsTheNumberAndTheListTheWholeItems) {
  auto f = MakeForm();
  PortBox* box = Box(*f);
  EXPECT_EQ(box->currentText(), QStringLiteral("1"));  // not "1  (/dev/ttyS0)", clipped
  EXPECT_TRUE(box->itemText(0).startsWith(QStringLiteral("1  (")));
  // Indexes count from 0 and ports from 1: index 4 is port 5, in the box and in the session after
  // Start.
  box->setCurrentIndex(4);
  EXPECT_EQ(box->currentText(), QStringLiteral("5"));
  int widest = 0;
  for (int i = 0; i < box->count(); ++i) widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
  // The list may be wider than the box, so the long item texts are not cut there.
  EXPECT_GE(box->view()->minimumWidth(), widest);
  Control<QPushButton>(*f, "Button13")->click();
  EXPECT_EQ(f->State().link.session.portNumber, 5);
}

TEST_F(PortBoxWindowTest, DevicesAreItemsOfTheirOwnRefreshedWhenTheListOpensAndPickedOnesAreRemembered) {
  std::vector<SerialDeviceEntry> system{{"/dev/ttyUSB0", {"/dev/serial/by-id/usb-FTDI-if00"}}};
  {
    auto f = MakeForm(true);
    PortBox* box = Box(*f);
    // The lambda reads system by reference, so a later push_back shows at the next listing. system
    // is declared outside the block to outlive the form.
    box->devices = [&] { return system; };
    // The form filled its box before devices was replaced; this puts the test's list in.
    box->Refill();
    EXPECT_EQ(box->currentText(), QStringLiteral("1"));  // a refill keeps the choice
    const int usb = box->findText(QStringLiteral("/dev/ttyUSB0"));
    // COM 1..9 take indexes 0 to 8, so the first device lands on 9 and the next one on 10.
    EXPECT_EQ(usb, kLowestPortCount);  // right after COM 1..9
    EXPECT_EQ(box->findText(QStringLiteral("/dev/ttyACM0")), -1);
    system.push_back({"/dev/ttyACM0", {}});  // plugged in while the window is up
    // No Refill here: opening the list must do it by itself.
    box->showPopup();
    box->hidePopup();
    const int acm = box->findText(QStringLiteral("/dev/ttyACM0"));
    ASSERT_EQ(acm, usb + 1);
    EXPECT_TRUE(box->itemData(usb, Qt::ToolTipRole).toString().contains(QStringLiteral("usb-FTDI-if00")));
    EXPECT_EQ(box->itemText(box->count() - 1), QStringLiteral("TCP"));  // the window's own items stay, after the devices
    box->setCurrentIndex(acm);
    EXPECT_EQ(box->currentText(), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(box->ChosenDevice(), "/dev/ttyACM0");
    Control<QCheckBox>(*f, "CheckBox2")->setChecked(true);
    Control<QPushButton>(*f, "Button13")->click();
    // A device picked by path has no COM number, so this constant goes in its place to the session
    // and to the open call.
    EXPECT_EQ(f->State().link.session.portNumber, kPortOfChosenDevice);
    ASSERT_FALSE(line.opened.empty());
    EXPECT_EQ(line.opened.back(), kPortOfChosenDevice);
    f->close();
  }
  // Remembered by its name, as the next window restores it when the device is there.
  QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("talvik"), QStringLiteral("talvarc"));
  // The path is stored, not the index, which shifts as devices come and go.
  EXPECT_EQ(s.value(QStringLiteral("line/port")).toString(), QStringLiteral("/dev/ttyACM0"));
}

// A serial layer whose every open is refused for a group the user is not in.
class DeniedLine : public FakeMeterLine {
 public:
  // The -1 reports a failed open, and the window's message is then built from OpenFailure.
  int OpenCom(std::uint8_t, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override { return -1; }
  PortOpenDiagnosis OpenFailure(std::uint8_t port) const override {
    PortOpenDiagnosis why;
    why.port = port;
    why.failure = PortOpenFailure::kAccessDenied;
    why.mapping = PortMapping{"/dev/ttyUSB0", {}, PortLink::kFixed};
    why.user = "ivan";
    why.group = "dialout";
    // Octal: owner and group may read and write, others nothing, which fits a refusal for a user
    // outside the group.
    why.mode = 0660;
    return why;
  }
};

TEST(PortMessageCopy, TheGroupCommandGoesToTheClipboardAndNothingRuns) {
  TalvikHome home;
  DeniedLine line;
  TForm1::Options o;
  o.serial = &line;
  TForm1 f(o);
  // A known text beforehand, so a leftover from elsewhere cannot pass for the copied command.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  bool copied = false;
  QString text;
  // Set before Start is pressed: the click does not return while the message box is up, and the
  // timer fires inside the box's own event loop.
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr || !box->isVisible()) continue;
      text = box->text();
      if (auto* copy = box->findChild<QPushButton*>(QStringLiteral("CopyCommand"))) {
        EXPECT_EQ(copy->text(), QStringLiteral("Скопировать команду"));
        copy->click();
        copied = true;
      }
      // Checked again because the copy click may already have closed the box. A box left open
      // would hold the test in the click below.
      if (box->isVisible()) box->done(QMessageBox::Ok);
    }
  });
  Control<QCheckBox>(f, "CheckBox2")->setChecked(true);
  Control<QPushButton>(f, "Button13")->click();
  EXPECT_TRUE(copied) << text.toStdString();
  // $USER stays as written, for the shell to expand; the group comes from the diagnosis.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sudo usermod -aG dialout $USER"));
  EXPECT_TRUE(text.contains(QGuiApplication::clipboard()->text()));
}

}  // namespace
}  // namespace talvik::testing

namespace talvik::testing {
namespace {

// After a restart the box shows the remembered item's short text from its
// first character, and its list shows every item, «TCP» last, unscrolled.
TEST_F(PortBoxWindowTest, TheRememberedItemShowsItsShortTextAndTheListEveryItemWithoutScrolling) {
  struct Case {
    int index;        // picked in the first window; -1: «TCP»
    QString shown;    // what the next window's box shows
  };
  // Each round overwrites the settings of the one before, so index 0 after index 1 proves that "1"
  // was saved and is not just the default.
  for (const Case& c : {Case{1, QStringLiteral("2")}, Case{0, QStringLiteral("1")}, Case{-1, QStringLiteral("TCP")}}) {
    {
      auto f = MakeForm(true);
      PortBox* box = Box(*f);
      // «TCP» is looked up by text, since its index depends on the devices of the machine.
      box->setCurrentIndex(c.index >= 0 ? c.index : box->findText(QStringLiteral("TCP")));
      f->close();
    }
    auto f = MakeForm(true);
    // Shown first, so that the line edit has its laid-out width when the text is measured against
    // it.
    f->show();
    PortBox* box = Box(*f);
    EXPECT_EQ(box->currentText(), c.shown);
    EXPECT_EQ(box->lineEdit()->text(), c.shown);
    // A line edit scrolls to keep its cursor in view; with the cursor at the end, a narrow box
    // could hide the start.
    EXPECT_EQ(box->lineEdit()->cursorPosition(), 0) << c.shown.toStdString();
    EXPECT_LE(box->lineEdit()->fontMetrics().horizontalAdvance(c.shown), box->lineEdit()->width());
    // Qt shows ten items by default; COM 1..9 and «TCP» fill those, and one device more would
    // bring scrolling.
    EXPECT_GE(box->maxVisibleItems(), box->count());
    box->showPopup();
    QAbstractItemView* list = box->view();
    // Looked up after the list opens, because opening refills it and can move the row.
    const QModelIndex tcp = box->model()->index(box->findText(QStringLiteral("TCP")), 0);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualRect(tcp))) << "«TCP» needs scrolling";
    box->hidePopup();
    f->close();
  }
}

}  // namespace
}  // namespace talvik::testing
