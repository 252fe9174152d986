#pragma once
// What the window tests share: a fresh TALVIK_HOME per test, the controls by
// their form names, and a catcher that closes the window's message boxes.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "talvik_home.h"
#include "tform1.h"

namespace talvik::testing {

template <class W>
W* Control(const QWidget& form, const char* name) {
  W* w = form.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The whole text of the status bar's last panel, which shows one line cut
// to its width.
inline QString PanelWhole(const QWidget& form) {
  return form.findChild<QLabel*>(QStringLiteral("StatusBar1Panel4"))->accessibleName();
}

inline QString Text(const QWidget& form, const char* name) {
  if (auto* label = form.findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
  if (auto* button = form.findChild<QAbstractButton*>(QString::fromLatin1(name))) return button->text();
  if (auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(name))) return edit->text();
  if (auto* box = form.findChild<QComboBox*>(QString::fromLatin1(name))) return box->currentText();
  ADD_FAILURE() << "no control " << name;
  return {};
}

inline QStringList MemoLines(const QWidget& form) {
  return Control<QPlainTextEdit>(form, "Memo1")->toPlainText().split(QLatin1Char('\n'));
}

// Closes every message box the window shows, and keeps their texts.
class MessageBoxCatcher {
 public:
  MessageBoxCatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible()) {
          texts.push_back(box->text());
          icons.push_back(box->icon());
          box->done(QMessageBox::Ok);
        }
      }
    });
    timer_.start();
  }
  QStringList texts;
  std::vector<QMessageBox::Icon> icons;

 private:
  QTimer timer_;
};

// Runs the event loop until the condition holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& done, int deadlineMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > deadlineMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace talvik::testing
