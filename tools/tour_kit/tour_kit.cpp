/*
 * Prepares the process environment for a tour and clicks named buttons, logging in Russian.
 */
#include "tour_kit.h"

#include <QPushButton>
#include <QWidget>

#include <cstdlib>
#include <iostream>
#include <string>

namespace talvik::tour {

bool PressButton(QWidget& form, const char* name) {
  auto* button = form.findChild<QPushButton*>(QString::fromLatin1(name));
  if (button == nullptr) {
    std::cerr << "нет кнопки " << name << "\n";
    return false;
  }
  std::cout << "нажата «" << button->text().toStdString() << "»\n";
  button->click();
  return true;
}

bool PrepareTourEnvironment(const char* tourName) {
  // Either display variable is enough; the final 0 keeps a QT_QPA_PLATFORM that is already set.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (std::getenv("TALVIK_HOME") != nullptr) return true;
  // mkdtemp fills in the X's in this buffer, which then holds the new directory's path.
  std::string pattern = std::string("/tmp/") + tourName + "_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  setenv("TALVIK_HOME", pattern.c_str(), 1);
  return true;
}

}  // namespace talvik::tour
