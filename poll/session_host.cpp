/*
 * Gives elapsed time counted from the first call, and a decimal separator that is one byte.
 */
#include "session_host.h"

#include <QElapsedTimer>
#include <QLocale>

#include "cp1251.h"

namespace talvik::poll {

std::int64_t MonotonicMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

char LocaleDecimalSeparator() {
  const std::string bytes = Cp1251(QLocale().decimalPoint().toStdString());
  // An empty or longer result falls back to a point.
  return bytes.size() == 1 ? bytes[0] : '.';
}

}  // namespace talvik::poll
