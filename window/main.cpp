// talvarc: the operator's program for the ТАЛВИК heat meter.
#include <QApplication>

#include "tform1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  talvik::TForm1 form;
  form.show();
  return app.exec();
}
