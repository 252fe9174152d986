// Takes the guide's pictures of talvarc: the simulated meter as port 1 of a
// private root, the window pressed as an operator would, and the screen cut
// to the window's frame. Run on a real display (xvfb-run); writes into the
// folder given as the first argument.
#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <unistd.h>

#include "metersim_process.h"
#include "platform_paths.h"
#include "tform1.h"

namespace fs = std::filesystem;

namespace {

void Press(QWidget& form, const char* name) {
  if (auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name))) {
    std::cout << "press " << name << " \"" << button->text().toStdString() << "\"\n";
    button->click();
  }
  QTest::qWait(500);  // Timer1 brings the status bar up to date
}

bool Shoot(QWidget& form, const fs::path& file) {
  const QRect frame = form.frameGeometry();
  const bool saved = QGuiApplication::primaryScreen()
                         ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                         .save(QString::fromStdString(file.string()));
  std::cout << (saved ? "saved " : "cannot save ") << file.string() << "\n";
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: guide_shots OUTPUT_DIR   (under xvfb-run)\n";
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  char pattern[] = "/tmp/guide_shots_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  setenv("TALVIK_HOME", pattern, 1);
  const fs::path root = talvik::TalvikRoot();
  fs::create_directories(talvik::ReportDirectory());

  QApplication app(argc, argv);
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    std::cerr << "needs a display: xvfb-run -a -s \"-screen 0 1024x768x24\" guide_shots DIR\n";
    return 2;
  }
  int rc = 0;
  {
    talvik::testing::MeterSimProcess meter({"--link", (root / "com1").string()});
    talvik::TForm1 form;
    form.show();
    QTest::qWait(300);
    Press(form, "Button13");  // Старт
    Press(form, "Button4");   // Считать значения
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl2"));
    if (pages != nullptr) pages->setCurrentIndex(0);  // Gn: the flows
    QTest::qWait(200);
    if (!Shoot(form, out / "talvarc.png")) rc = 1;
    Press(form, "Button9");   // Часовые
    Press(form, "Button11");  // Суточные
    if (pages != nullptr) pages->setCurrentIndex(pages->count() - 1);  // D: the meter's clock
    QTest::qWait(200);
    if (!Shoot(form, out / "talvarc-archives.png")) rc = 1;
    Press(form, "Button14");  // Стоп
    form.close();
  }
  fs::remove_all(root);
  return rc;
}
