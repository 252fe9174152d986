// talvarc: the operator's program for the ТАЛВИК heat meter.
#include <QApplication>

#include "line_settings.h"
#include "tform1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QString::fromLatin1(talvik::kSettingsOrganisation));
  QCoreApplication::setApplicationName(QString::fromLatin1(talvik::kSettingsApplication));
  talvik::TForm1::Options options;
  options.rememberLineSettings = true;
  talvik::TForm1 form(options);
  form.show();
  return app.exec();
}
