// Bad input and a missing report folder in the real window (offscreen) over
// the scripted line: each gives the low-eight-bits value or one message box
// that names the cause, and the window carries on.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "fake_meter_line.h"
#include "fault_test_support.h"
#include "platform_paths.h"
#include "tform1.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;
using testing::FakeMeterLine;

// Closes every message box the window shows and keeps its text.
class BoxCatcher {
 public:
  BoxCatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible()) {
          texts.push_back(box->text().toStdString());
          box->done(QMessageBox::Ok);
        }
      }
    });
    timer_.start();
  }
  std::vector<std::string> texts;

 private:
  QTimer timer_;
};

template <class W>
W* Control(const QWidget& form, const char* name) {
  W* w = form.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

class WindowBadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every request gets a good answer of value 0.
    line.responder = [](const std::vector<std::uint8_t>& rq) {
      return std::optional(FakeMeterLine::Answer(rq[1], rq[2], rq[3], rq[4], 0));
    };
  }
  std::unique_ptr<TForm1> MakeForm() {
    TForm1::Options o;
    o.serial = &line;
    return std::make_unique<TForm1>(o);
  }
  static void Press(TForm1& f, const char* button) { Control<QPushButton>(f, button)->click(); }

  testing::TalvikHome home;  // before the form: the form reads $TALVIK_HOME
  FakeMeterLine line;
};

struct BoxCase {
  std::string text;
  std::optional<int> value;  // nothing: a message box naming the text
};

const BoxCase kBoxCases[] = {
    {"", std::nullopt},   {"abc", std::nullopt}, {" 1", 1},   {"1.5", std::nullopt},
    {"-1", 255},          {"256", 0},            {"99999999999", std::nullopt},
};

TEST_F(WindowBadInput, PortAndAddressBoxes) {
  for (const char* boxName : {"ComboBox11", "ComboBox1"}) {
    for (const BoxCase& c : kBoxCases) {
      SCOPED_TRACE(std::string(boxName) + " \"" + c.text + "\"");
      auto f = MakeForm();
      Control<QCheckBox>(*f, "CheckBox2")->setChecked(true);  // no identification at Start
      Control<QComboBox>(*f, boxName)->setEditText(QString::fromStdString(c.text));
      line.opened.clear();
      BoxCatcher boxes;
      Press(*f, "Button13");
      const bool isPort = std::string(boxName) == "ComboBox1";
      if (c.value) {
        EXPECT_TRUE(boxes.texts.empty());
        const auto& s = f->State().link.session;
        EXPECT_EQ(isPort ? s.portNumber : s.deviceAddress, *c.value);
        ASSERT_EQ(line.opened.size(), 1u);
      } else {
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("«" + c.text + "»"), std::string::npos) << boxes.texts[0];
        EXPECT_TRUE(line.opened.empty());
      }
      // The window carries on: Stop and a good Start work.
      Press(*f, "Button14");
      EXPECT_TRUE(Control<QPushButton>(*f, "Button13")->isEnabled());
      Control<QComboBox>(*f, boxName)->setEditText(QStringLiteral("1"));
      line.opened.clear();
      Press(*f, "Button13");
      EXPECT_EQ(line.opened.size(), 1u);
      EXPECT_EQ(boxes.texts.size(), c.value ? 0u : 1u);
    }
  }
}

// Start identifies at once; without the report folder the creation fails
// with one box naming the file and the reason. With the folder back, the
// next Start creates the set.
TEST_F(WindowBadInput, StartWithoutTheReportFolder) {
  fs::remove(home.Root() / "arc");
  auto f = MakeForm();
  BoxCatcher boxes;
  Press(*f, "Button13");
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find((home.Root() / "arc" / "0D").string()), std::string::npos) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find("_par.txt"), std::string::npos) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find("No such file or directory"), std::string::npos) << boxes.texts[0];
  EXPECT_FALSE(f->State().files.IsOpen());
  EXPECT_FALSE(f->JobRunning());

  // A report job now finds no open set: one more box, the window carries on.
  Press(*f, "Button12");
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_NE(boxes.texts[1].find("_mes.txt"), std::string::npos) << boxes.texts[1];

  Press(*f, "Button14");
  fs::create_directory(home.Root() / "arc");
  Press(*f, "Button13");
  EXPECT_EQ(boxes.texts.size(), 2u);
  EXPECT_TRUE(f->State().files.IsOpen());
  Press(*f, "Button12");
  EXPECT_EQ(boxes.texts.size(), 2u);
  EXPECT_GT(fs::file_size(f->State().files.PathOf(ReportFile::Monthly)), 0u);
  Press(*f, "Button14");
}

}  // namespace
}  // namespace talvik
