// The two figures of the real window (offscreen): its peak resident memory
// after an identification and an hourly job against the simulated meter,
// and how late a 20 ms timer gets while an exchange waits on a silent line.
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "metersim_process.h"
#include "platform_paths.h"
#include "tform1.h"

namespace fs = std::filesystem;

namespace {

constexpr double kWindowPeakTargetMb = 80;
constexpr int kProbeIntervalMs = 20;
constexpr double kLatenessTargetMs = 50;
// ReadClock on a silent line would try for far longer; Stop ends it here.
constexpr int kStopAfterMs = 7000;

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when missing.
long StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  }
  return -1;
}

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double Mb(long kb) { return kb / 1024.0; }

QPushButton* Button(talvik::TForm1& form, const char* name) {
  auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name));
  if (button == nullptr) {
    std::fprintf(stderr, "no button %s\n", name);
    std::exit(1);
  }
  return button;
}

// Clicks as the operator would; the job runs inside the click.
double PressSeconds(talvik::TForm1& form, const char* name) {
  QElapsedTimer clock;
  clock.start();
  Button(form, name)->click();
  QApplication::processEvents();
  return clock.nsecsElapsed() / 1e9;
}

std::string LabelText(talvik::TForm1& form, const char* name) {
  auto* label = form.findChild<QLabel*>(QString::fromLatin1(name));
  return label != nullptr ? label->text().toStdString() : std::string("?");
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  char pattern[] = "/tmp/talvik_bench_window_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  setenv("TALVIK_HOME", pattern, 1);
  const fs::path root = talvik::TalvikRoot();
  fs::create_directories(talvik::ReportDirectory());
  const std::string com1 = (root / "com1").string();

  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // keeps our lines in order with Qt's warnings
  QApplication app(argc, argv);
  std::printf("The real window on the %s platform, simulated meter on a pseudo-terminal as port 1.\n\n",
              QGuiApplication::platformName().toStdString().c_str());

  auto meter = std::make_unique<talvik::testing::MeterSimProcess>(std::vector<std::string>{"--link", com1});
  talvik::TForm1 form;
  form.show();
  QApplication::processEvents();
  std::printf("after the window is shown: VmRSS %.1f MB\n", Mb(StatusKb("VmRSS")));

  // 1. Peak memory after the identification and an hourly job.
  const double identSeconds = PressSeconds(form, "Button13");  // Старт: identifies the meter
  std::printf("Start (identification): %.2f s, status \"%s\"\n", identSeconds, LabelText(form, "Label52").c_str());
  const double hourlySeconds = PressSeconds(form, "Button9");  // Часовые
  form.Timer1Timer();
  std::printf("hourly job: %.2f s, status \"%s\", %s\n", hourlySeconds, LabelText(form, "Label52").c_str(),
              LabelText(form, "Label49").c_str());
  for (const auto& entry : fs::directory_iterator(talvik::ReportDirectory()))
    std::printf("  report %s: %ju bytes\n", entry.path().filename().string().c_str(),
                static_cast<std::uintmax_t>(fs::file_size(entry.path())));
  const long maxRss = MaxRssKb();
  const long hwm = StatusKb("VmHWM");
  std::printf("peak resident memory of the window after an hourly job: ru_maxrss %.1f MB, VmHWM %.1f MB "
              "(target under %.0f MB: %s); VmRSS now %.1f MB\n\n",
              Mb(maxRss), Mb(hwm), kWindowPeakTargetMb, Verdict(Mb(std::max(maxRss, hwm)) < kWindowPeakTargetMb),
              Mb(StatusKb("VmRSS")));

  // 2. Responsiveness: the same window on a silent line, GSM ticked so that
  // Start only opens the port.
  PressSeconds(form, "Button14");  // Стоп
  meter.reset();
  meter = std::make_unique<talvik::testing::MeterSimProcess>(
      std::vector<std::string>{"--link", com1, "--fault", "silent"});
  form.findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->setChecked(true);
  PressSeconds(form, "Button13");

  QElapsedTimer clock;
  clock.start();
  qint64 lastTickNs = -1;
  qint64 worstLatenessNs = 0;
  long ticks = 0;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(kProbeIntervalMs);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    // Each tick is due one interval after the one before it.
    if (lastTickNs >= 0) worstLatenessNs = std::max(worstLatenessNs, now - lastTickNs - kProbeIntervalMs * 1000000LL);
    lastTickNs = now;
    ++ticks;
  });
  qint64 stopNs = -1;
  QTimer::singleShot(kStopAfterMs, Qt::PreciseTimer, &form, [&] {
    stopNs = clock.nsecsElapsed();
    Button(form, "Button14")->click();  // Стоп closes the port under the waiting exchange
  });
  probe.start();
  Button(form, "Button5")->click();  // read the clock: waits on the silent line
  const qint64 endNs = clock.nsecsElapsed();
  probe.stop();
  form.Timer1Timer();

  const double worstMs = worstLatenessNs / 1e6;
  std::printf("Responsiveness: clock read on a silent line, a %d ms timer running, Stop pressed after %d ms\n",
              kProbeIntervalMs, kStopAfterMs);
  std::printf("  worst lateness of the %d ms timer: %.2f ms (target under %.0f ms: %s), ticks %ld in %.2f s\n",
              kProbeIntervalMs, worstMs, kLatenessTargetMs, Verdict(worstMs < kLatenessTargetMs), ticks,
              endNs / 1e9);
  if (stopNs < 0) {
    std::printf("  the job ended before Stop, after %.2f s\n", endNs / 1e9);
  } else {
    const talvik::LinkCounters& c = form.State().link.counters;
    std::printf("  the job ended %.1f ms after Stop (requests %d, time-outs %d, errors %d; \"%s\")\n",
                (endNs - stopNs) / 1e6, c.requests, c.timeouts, c.errors, LabelText(form, "Label49").c_str());
  }
  std::printf("  peak resident memory at the end: VmHWM %.1f MB\n", Mb(StatusKb("VmHWM")));

  meter.reset();
  form.close();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
