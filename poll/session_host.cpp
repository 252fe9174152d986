#include "session_host.h"

#include <QElapsedTimer>

namespace talvik::poll {

std::int64_t MonotonicMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

}  // namespace talvik::poll
