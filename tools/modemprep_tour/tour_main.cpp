// Starts the simulated GSM modem as port 1 of a private root and modemprep
// on it, opens the port, presses the PC modem's first steps with the event
// loop running, waits for the window's poll, and saves pictures of the
// window (on a real display also of the screen, cut to the window's frame).
#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <unistd.h>

#include "qt_translations.h"
#include "metersim_process.h"
#include "modem_form.h"
#include "tour_kit.h"

namespace fs = std::filesystem;

namespace {

void Press(QWidget& form, const char* name) {
  if (!talvik::tour::PressButton(form, name)) return;
  QTest::qWait(2300);  // the window collects the answer at its next 2 s poll
}

}  // namespace

int main(int argc, char** argv) {
  if (!talvik::tour::PrepareTourEnvironment("modemprep_tour")) return 1;
  const fs::path root = std::getenv("TALVIK_HOME");
  fs::create_directories(root);

  QApplication app(argc, argv);
  talvik::LoadQtTranslations(app);  // Qt's own buttons in Russian, as the program shows them
  talvik::testing::MeterSimProcess modem({"--modem", "--link", (root / "com1").string()});
  std::cout << "modem on " << modem.DevicePath() << ", linked as " << (root / "com1").string() << "\n";

  modemprep::TForm1 form;
  form.show();
  QTest::qWait(300);
  Press(form, "Button24");  // Открыть
  for (const char* step : {"Button2", "Button3", "Button4", "Button5"}) Press(form, step);  // Шаг 1..4

  if (auto* monitor = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1")))
    std::cout << "monitor:\n" << monitor->toPlainText().toStdString() << "\n";
  const fs::path shot = root / "modemprep_tour.png";
  form.grab().save(QString::fromStdString(shot.string()));
  std::cout << "screenshot: " << shot.string() << "\n";
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
    const QRect frame = form.frameGeometry();
    const fs::path screen = root / "modemprep_screen.png";
    QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(QString::fromStdString(screen.string()));
    std::cout << "screen: " << screen.string() << "\n";
  }
  form.close();
  return 0;
}
