#include <QApplication>

#include "modem_form.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("modemprep"));
  QGuiApplication::setDesktopFileName(QStringLiteral("modemprep"));
  modemprep::TForm1 form;
  form.show();
  return app.exec();
}
