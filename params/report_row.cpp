/*
 * Places text on a row by column, converting to single bytes first so that a Cyrillic letter takes
 * one column, not two.
 */
#include "report_row.h"

#include "cp1251.h"

namespace talvik {

ReportRow& ReportRow::Put(int column, std::string_view piece) {
  const std::string bytes = Cp1251(piece);
  // A column below 1 counts as 1.
  const std::size_t at = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
  if (columns_.size() < at + bytes.size()) columns_.resize(at + bytes.size(), ' ');
  columns_.replace(at, bytes.size(), bytes);
  return *this;
}

std::string ReportRow::Text() const { return Utf8FromCp1251(columns_); }

}  // namespace talvik
