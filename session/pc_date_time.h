#pragma once
// A Qt date and time as the jobs take the PC's clock and the picked date.
// Qt Core only: the window and the command line both use it.
#include <QDateTime>

#include "calendar.h"

namespace talvik {

inline PcDateTime ToPc(const QDateTime& t) {
  return PcDateTime{t.date().year(), t.date().month(), t.date().day(),
                    t.time().hour(), t.time().minute(), t.time().second()};
}

inline PcDateTime PcNow() { return ToPc(QDateTime::currentDateTime()); }

}  // namespace talvik
