#pragma once
// One row of a fixed-width report: a run of blanks that pieces are written
// over at 1-based columns. A piece past the end lengthens the row; a later
// piece overwrites what an earlier one left.
#include <cstddef>
#include <string>
#include <string_view>

namespace talvik {

class ReportRow {
 public:
  explicit ReportRow(std::size_t length) : text_(length, ' ') {}

  ReportRow& Put(int column, std::string_view piece);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace talvik
