#pragma once
// One row of a fixed-width report: a run of blanks that pieces are written
// over at 1-based columns. A piece past the end lengthens the row; a later
// piece overwrites what an earlier one left. Texts are UTF-8; the row is
// kept in code page 1251, one byte a column, as it will stand in the file.
#include <cstddef>
#include <string>
#include <string_view>

namespace talvik {

class ReportRow {
 public:
  explicit ReportRow(std::size_t length) : columns_(length, ' ') {}

  ReportRow& Put(int column, std::string_view piece);
  std::string Text() const;

 private:
  std::string columns_;
};

}  // namespace talvik
