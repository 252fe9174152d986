#pragma once
// Expected lines shared by the protocol tests, typed from the protocol
// texts: the "%.2d" of a row label, the unit lines of the daily and monthly
// protocols (the same in both) and the seven lines above their rows.
#include <string>
#include <vector>

#include "archive_test_support.h"

namespace talvik::testing {

inline std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Time cells of width 5.
inline const std::string kLongMassUnitsGdzh =
    "|     |  т/ч   |  т/ч   |  т/ч   |  т/ч   |  гр.С  |   гр.С |   гр.С |   гр.С |  Мпа  |  Мпа  |  Мпа  |  Мпа  "
    "|  Гдж/ч  |  Гдж/ч  |   ч   |   ч   |   ч   |";
inline const std::string kLongVolumeUnitsGcal =
    "|     |  м3/ч  |  м3/ч  |  м3/ч  |  м3/ч  |  гр.С  |   гр.С |   гр.С |   гр.С |  Мпа  |  Мпа  |  Мпа  |  Мпа  "
    "| Гкал/ч  | Гкал/ч  |   ч   |   ч   |   ч   |";

// Title, serial number 1234, blank, rule, heading, units, rule.
inline std::vector<std::string> LongHead(const std::string& title, const std::string& heading,
                                         const std::string& units) {
  return {title, "Теплосчетчик \"ТАЛВИК\":    серийный номер :1234  ", " ", Underscores(156), heading, units,
          Underscores(156)};
}

}  // namespace talvik::testing
