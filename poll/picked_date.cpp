/*
 * Builds a midnight date for a month, comparing only year and month with now.
 */
#include "picked_date.h"

namespace talvik::poll {

PcDateTime PickedForMonth(const PcDateTime& month, const PcDateTime& now) {
  if (month.year == now.year && month.month == now.month) return PcDateTime{now.year, now.month, now.day, 0, 0, 0};
  return PcDateTime{month.year, month.month, 1, 0, 0, 0};
}

}  // namespace talvik::poll
