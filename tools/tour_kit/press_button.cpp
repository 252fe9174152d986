/*
 * Looks up a QPushButton by object name anywhere below a window and clicks it, logging the press
 * to stdout or its absence to stderr.
 */
#include "press_button.h"

#include <QPushButton>
#include <QWidget>

#include <iostream>

namespace talvik::tour {

bool PressButton(QWidget& form, const char* name) {
  auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name));
  if (button == nullptr) {
    std::cerr << "no button " << name << "\n";
    return false;
  }
  std::cout << "press " << name << " \"" << button->text().toStdString() << "\"\n";
  button->click();
  return true;
}

}  // namespace talvik::tour
