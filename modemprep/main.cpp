/*
 * Answers the command line first and, if that gives no exit code, starts Qt, shows one form and
 * runs the event loop.
 */
#include <QApplication>

#include <cstdlib>

#include "modem_form.h"
#include "program_start.h"
#include "qt_translations.h"

namespace {

const char kHelp[] =
    "Использование: modemprep [-h | --help | --version]\n"
    "Подготовка GSM-модемов (у компьютера и у прибора) AT-командами по шагам; все ответы модема видны в окне.\n"
    "Порт выбирается в окне: COM-порт N — устройство ссылки <корень>/comN, иначе /dev/ttyS(N-1).\n"
    "\n"
    "  -h, --help\n"
    "        Эта справка.\n"
    "        Пример: modemprep --help\n"
    "  --version\n"
    "        Версия программы.\n"
    "        Пример: modemprep --version\n";

}  // namespace

int main(int argc, char* argv[]) {
  // Comes before QApplication, which needs a display, so the help can be read without one.
  if (const auto exit = talvik::AnswerBeforeWindow(argc, argv, {"modemprep", TALVIK_VERSION, kHelp}, std::getenv))
    return *exit;
  QApplication app(argc, argv);
  talvik::LoadQtTranslations(app);
  QApplication::setApplicationName(QStringLiteral("modemprep"));
  QGuiApplication::setDesktopFileName(QStringLiteral("modemprep"));
  // Declared after app and so destroyed before it; widgets need a live QApplication.
  modemprep::TForm1 form;
  form.show();
  return app.exec();
}
