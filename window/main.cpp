// talvarc: the operator's program for the ТАЛВИК heat meter.
#include <QApplication>

#include <cstdlib>

#include "line_settings.h"
#include "program_start.h"
#include "qt_translations.h"
#include "tform1.h"

namespace {

const char kHelp[] =
    "Использование: talvarc [-h | --help | --version]\n"
    "Окно оператора теплосчетчика ТАЛВИК: связь по COM-порту (RS-232), звонку GSM (CSD) или TCP (преобразователь\n"
    "интерфейсов, GPRS-модем), текущие значения и часы прибора, архивы и параметры в файлы отчетов\n"
    "<корень>/arc/ (cp1251). Все считанное идет и в базу показаний (SQLite <корень>/talvik.sqlite или\n"
    "PostgreSQL): окно «История…» показывает ее записи, «Сводка за месяц…» — потребление всех приборов\n"
    "за месяц. Корень — $TALVIK_HOME, иначе ~/talvik. Все настройки выбираются в окне; чтение без окна,\n"
    "для сценариев и таймеров, история и сводка из базы в командной строке — talvarc-cli.\n"
    "\n"
    "  -h, --help\n"
    "        Эта справка.\n"
    "        Пример: talvarc --help\n"
    "  --version\n"
    "        Версия программы.\n"
    "        Пример: talvarc --version\n";

}  // namespace

int main(int argc, char** argv) {
  // Runs before QApplication is made, since that constructor needs a display while a help or
  // version answer does not. A returned value becomes the exit status and no window is built.
  if (const auto exit = talvik::AnswerBeforeWindow(argc, argv, {"talvarc", TALVIK_VERSION, kHelp}, std::getenv))
    return *exit;
  QApplication app(argc, argv);
  // Needs the application object to install into, and comes before the form so that texts fetched
  // while its controls are built are already translated.
  talvik::LoadQtTranslations(app);
  // These names serve default-made QSettings and QStandardPaths lookups; line_settings.cpp passes
  // the same constants itself.
  QCoreApplication::setOrganizationName(QString::fromLatin1(talvik::kSettingsOrganisation));
  QCoreApplication::setApplicationName(QString::fromLatin1(talvik::kSettingsApplication));
  talvik::TForm1::Options options;
  options.rememberLineSettings = true;
  options.storeReadings = true;
  // Declared after app, so it is destroyed first: no widget may outlive the QApplication.
  talvik::TForm1 form(options);
  form.show();
  return app.exec();
}
