// "Соединится" and "Разорвать связь" pressed while a job runs, through the
// window's own Qt serial layer against the simulated meter on a
// pseudo-terminal linked as port 1. The simulator's transcript shows what
// reached the line: every retry must still be the exchange's own frame, the
// dial line must wait for the job's end, and the hang-up goes out at once.
#include <fstream>
#include <sstream>

#include "metersim_process.h"
#include "window_test_support.h"

namespace talvik::testing {
namespace {

constexpr int kHangUpWaitMs = 300;
constexpr int kConnectWaitMs = 600000;  // no identification of its own during the test
constexpr const char* kDialLine = "ATD+79001234567";
// The line as the simulator logs bytes it skips: hex, capitals, one blank.
constexpr const char* kDialHex = "41 54 44 2B 37 39 30 30 31 32 33 34 35 36 37 0D";
constexpr const char* kEscapeHex = "2B 2B 2B";

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first line holding the text, or -1.
int LineWith(const std::vector<std::string>& lines, const std::string& text) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

int LastRequestLine(const std::vector<std::string>& lines) {
  int last = -1;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("> ", 0) == 0) last = static_cast<int>(i);
  return last;
}

int RequestLines(const std::vector<std::string>& lines) {
  int n = 0;
  for (const std::string& line : lines) n += line.rfind("> ", 0) == 0 ? 1 : 0;
  return n;
}

TEST(WindowModemPress, DialAndHangUpInsideAJobLeaveItsFramesAlone) {
  TalvikHome home;
  const std::filesystem::path transcript = home.Root() / "line.log";
  // Every other answer garbled, at a fixed seed: the jobs need retries.
  MeterSimProcess meter({"--link", (home.Root() / "com1").string(), "--transcript", transcript.string(), "--fault",
                         "garble=0.5", "--seed", "3"});
  TForm1 f(TForm1::Options{nullptr, kConnectWaitMs, kHangUpWaitMs});
  Control<QLineEdit>(f, "Edit1")->setText(QString::fromLatin1(kDialLine));
  Control<QPushButton>(f, "Button13")->click();  // the identification runs inside
  ASSERT_EQ(f.State().link.session.failureFlag, 0);
  ASSERT_TRUE(Control<QPushButton>(f, "Button8")->isEnabled());
  const int errorsBefore = f.State().link.counters.errors;

  // Pressed at the pump of the first retry in the monthly job.
  bool pressed = false;
  QTimer presser;
  presser.setInterval(0);
  QObject::connect(&presser, &QTimer::timeout, [&] {
    if (pressed || !f.JobRunning() || f.State().link.counters.errors == errorsBefore) return;
    pressed = true;
    Control<QPushButton>(f, "Button7")->click();
    Control<QPushButton>(f, "Button8")->click();
  });
  presser.start();
  Control<QPushButton>(f, "Button12")->click();
  presser.stop();
  ASSERT_TRUE(pressed);

  EXPECT_EQ(f.State().link.session.failureFlag, 0);
  EXPECT_TRUE(f.State().files.IsOpen());
  EXPECT_EQ(f.State().link.counters.timeouts, 0);
  // The dial goes out once the job has ended, and only then.
  ASSERT_TRUE(WaitFor([&] { return ReadAll(transcript).find(kDialHex) != std::string::npos; }, 5000));
  EXPECT_EQ(Text(f, "Label47"), QStringLiteral("Соединение ~30c"));
  EXPECT_TRUE(f.Timer2()->isActive());
  WaitFor([] { return false; }, 600);  // the simulator logs skipped bytes after 500 ms at the latest

  const std::vector<std::string> lines = Lines(ReadAll(transcript));
  // Every frame the exchanges sent reached the meter as a request.
  EXPECT_EQ(RequestLines(lines), f.State().link.counters.requests);
  const int lastRequest = LastRequestLine(lines);
  const int dial = LineWith(lines, kDialHex);
  const int escape = LineWith(lines, kEscapeHex);
  EXPECT_GT(dial, lastRequest) << "the dial line went out inside the job";
  ASSERT_GE(escape, 0) << "the escape never went out";
  EXPECT_LT(escape, lastRequest) << "the escape waited for the job";
  EXPECT_NE(LineWith(lines, "41 54 48 0D"), -1) << "the hang-up never went out";
  if (HasFailure()) ADD_FAILURE() << "the line:\n" << ReadAll(transcript);
}

}  // namespace
}  // namespace talvik::testing
