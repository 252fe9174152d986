// Start on a port that cannot open, through the window's own Qt serial
// layer: one message box says why and what to do; the open at creation
// stays quiet.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pty_pair.h"
#include "qt_serial_library.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

namespace fs = std::filesystem;

// Runs Start against real device paths: each test prepares a comN entry in the home folder, builds
// the window on its default serial layer and presses Start. A catcher collects the message boxes,
// and their texts are compared with the state of the port. The entry and the catcher have to be in
// place before the window is built, because the window already tries to open a port at creation.
// One test changes the link between creation and Start to tell the two opens apart.
class PortOpenWindowTest : public ::testing::Test {
 protected:
  void Link(int port, const std::string& device) {
    const fs::path link = home.Root() / ("com" + std::to_string(port));
    // Creating a symlink fails if the name is taken, so the old one goes first. This removes the
    // link and not its target, and a missing link is no error, so a port can be linked again
    // later.
    fs::remove(link);
    fs::create_symlink(device, link);
  }
  // The window on its own serial layer, shown, with a moment to settle.
  std::unique_ptr<TForm1> MakeForm() {
    auto form = std::make_unique<TForm1>();
    form->show();
    // The condition is never true, so this waits the full 200 ms and gives a box raised at
    // creation time to appear.
    WaitFor([] { return false; }, 200);
    return form;
  }
  void Start(TForm1& form, const char* port, bool gsm) {
    Control<QComboBox>(form, "ComboBox1")->setEditText(QString::fromLatin1(port));
    Control<QCheckBox>(form, "CheckBox2")->setChecked(gsm);
    Control<QPushButton>(form, "Button13")->click();
  }
  TalvikHome home;
};

TEST_F(PortOpenWindowTest, StartOnAMissingDeviceSaysSoOnceAndTheExchangesStillFailAsValues) {
  Link(1, "/dev/talvik-no-such-adapter");
  MessageBoxCatcher boxes;
  auto form = MakeForm();
  EXPECT_TRUE(boxes.texts.isEmpty()) << "a box at creation: " << boxes.texts.join("|").toStdString();

  Start(*form, "1", false);
  // Stops the test here when there is no box, since the next lines index the first entry.
  ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
  EXPECT_EQ(boxes.icons[0], QMessageBox::Critical);
  const QString text = boxes.texts[0];
  const QString link = QString::fromStdString((home.Root() / "com1").string());
  // The match ends at the opening bracket, which leaves the detail of the reason free to vary.
  EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось открыть порт COM1.\nУстройство: /dev/talvik-no-such-adapter (ссылка ") +
                              link + QStringLiteral(").\nПричина: устройство не найдено (")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("ln -sf "))) << text.toStdString();

  // The identification still ran on the closed port: eight reads of eleven attempts each.
  EXPECT_EQ(form->State().link.counters.timeouts, 8);
  // Each failed attempt counts as an error, but a timeout is counted once per read: 8 reads of 11
  // attempts give 88 errors and 8 timeouts.
  EXPECT_EQ(form->State().link.counters.errors, 88);
  EXPECT_EQ(form->State().link.session.failureFlag, 1);
  EXPECT_FALSE(Control<QPushButton>(*form, "Button13")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*form, "Button14")->isEnabled());
}

TEST_F(PortOpenWindowTest, StartOnAPortAnotherProgramHoldsNamesTheHolder) {
  PtyPair pty;
  Link(2, pty.SlavePath());
  // This second library maps whatever port number it is given to the pty, so its port 1 is the
  // device that the window reaches as COM2. It must stay alive until Start has been pressed.
  QtSerialLibrary other([&](std::uint8_t) { return pty.SlavePath(); });
  ASSERT_EQ(other.OpenCom(1, 9600, 8, 0, 0), 0);
  MessageBoxCatcher boxes;
  auto form = MakeForm();
  Start(*form, "2", true);
  ASSERT_EQ(boxes.texts.size(), 1);
  const QString text = boxes.texts[0];
  EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось открыть порт COM2.\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Причина: порт занят другой программой"))) << text.toStdString();
  // The holder is the test process itself, so its own process id is expected.
  EXPECT_TRUE(text.contains(QStringLiteral("Порт держит процесс %1 (").arg(::getpid()))) << text.toStdString();
}

TEST_F(PortOpenWindowTest, AStartUpOpenThatFailedShowsNothingWhenStartOpensThePort) {
  Link(1, "/dev/talvik-no-such-adapter");
  MessageBoxCatcher boxes;
  auto form = MakeForm();
  PtyPair pty;
  // The link changes only after the window exists, so the open at creation met the missing device
  // and Start meets a working one.
  Link(1, pty.SlavePath());  // the operator plugs the adapter in before Start
  Start(*form, "1", true);
  WaitFor([] { return false; }, 100);
  EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(PortOpenWindowTest, AComNThatIsNotALinkIsNamedInsteadOfOpeningTheDefaultDevice) {
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // window looks at it.
  std::ofstream(home.Root() / "com1") << "/dev/ttyUSB0\n";
  MessageBoxCatcher boxes;
  auto form = MakeForm();
  Start(*form, "1", true);
  ASSERT_EQ(boxes.texts.size(), 1);
  const QString text = boxes.texts[0];
  EXPECT_TRUE(text.contains(QString::fromStdString((home.Root() / "com1").string()) +
                            QStringLiteral(" есть, но это не символическая ссылка")))
      << text.toStdString();
  // COM1 without a link stands for /dev/ttyS0; naming it here would mean the plain file had been
  // passed over in silence.
  EXPECT_FALSE(text.contains(QStringLiteral("/dev/ttyS0"))) << text.toStdString();
}

}  // namespace
}  // namespace talvik::testing
