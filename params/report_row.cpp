#include "report_row.h"

namespace talvik {

ReportRow& ReportRow::Put(int column, std::string_view piece) {
  const std::size_t at = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
  if (text_.size() < at + piece.size()) text_.resize(at + piece.size(), ' ');
  text_.replace(at, piece.size(), piece);
  return *this;
}

}  // namespace talvik
