// The eleven steps of each column against the simulated GSM modem of metersim.
#include "modem_form.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

#include "metersim_process.h"
#include "pty_line.h"

namespace modemprep {
namespace {

struct StepAnswer {
  const char* button;
  const char* command;
  int bytes;          // what the modem sends back: echo (while on) and result
  const char* shown;  // the monitor entry of those bytes, CR LF shown as one break
};

// The modem echoes until ATE0 has run and answers in words until ATV0 has run.
const StepAnswer kPcColumn[] = {
    {"Button2", "AT&F", 11, "AT&F\n\nOK\n"},  // "AT&F\r" + "\r\nOK\r\n"
    {"Button3", "ATL1", 11, "ATL1\n\nOK\n"},
    {"Button4", "ATE0", 11, "ATE0\n\nOK\n"},
    {"Button5", "ATV1", 6, "\nOK\n"},
    {"Button6", "AT&D0", 6, "\nOK\n"},
    {"Button7", "ATX4", 6, "\nOK\n"},
    {"Button8", "ATS7=60", 6, "\nOK\n"},
    {"Button9", "ATS10=90", 6, "\nOK\n"},
    {"Button10", "AT+IPR=9600", 6, "\nOK\n"},
    {"Button11", "AT\\Q3", 6, "\nOK\n"},
    {"Button12", "AT&W", 6, "\nOK\n"},
};

const StepAnswer kMeterColumn[] = {
    {"Button23", "AT&F", 11, "AT&F\n\nOK\n"},
    {"Button13", "AT&D0", 12, "AT&D0\n\nOK\n"},
    {"Button14", "ATE0", 11, "ATE0\n\nOK\n"},
    {"Button15", "ATX0", 6, "\nOK\n"},
    {"Button16", "ATS0=2", 6, "\nOK\n"},
    {"Button17", "ATS7=60", 6, "\nOK\n"},
    {"Button18", "AT+IPR=9600", 6, "\nOK\n"},
    {"Button19", "AT\\Q0", 6, "\nOK\n"},
    {"Button20", "ATV0", 2, "0\n"},  // "0\r"
    {"Button21", "ATE0", 2, "0\n"},
    {"Button22", "AT&W", 2, "0\n"},
};

class SimulatedModemTest : public ::testing::Test {
 protected:
  SimulatedModemTest() {
    form.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    root.LinkPort(1, modem.DevicePath());
  }
  // Presses each step, waits (bounded) for the whole answer, then lets one
  // tick collect it.
  void RunColumn(const StepAnswer (&steps)[11]) {
    form.Button24Click();
    ASSERT_TRUE(form.MSComm1().PortOpen());
    QString expected;
    for (const StepAnswer& step : steps) {
      form.findChild<QPushButton*>(QLatin1String(step.button))->click();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (form.MSComm1().InBufferCount() < step.bytes && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(10);
      QTest::qWait(50);  // nothing more should come
      ASSERT_EQ(form.MSComm1().InBufferCount(), step.bytes) << step.button;
      form.Timer1Timer();
      expected += (expected.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromLatin1(step.command) +
                  QStringLiteral("\n") + QString::fromLatin1(step.shown);
      ASSERT_EQ(form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText(), expected) << step.button;
    }
  }

  testing::ProgramRoot root;
  talvik::testing::MeterSimProcess modem{{"--modem"}};
  TForm1 form;
};

TEST_F(SimulatedModemTest, PcColumnIsAnsweredOkAtEveryStep) { RunColumn(kPcColumn); }

TEST_F(SimulatedModemTest, MeterColumnAnswersZeroAfterAtv0) { RunColumn(kMeterColumn); }

}  // namespace
}  // namespace modemprep
