#pragma once
// One row of a fixed-width report: a run of blanks that pieces are written
// over at 1-based columns. A piece past the end lengthens the row; a later
// piece overwrites what an earlier one left. Texts are UTF-8 and columns
// count characters, as they will once the row is written in code page 1251.
#include <cstddef>
#include <string>
#include <string_view>

namespace talvik {

class ReportRow {
 public:
  explicit ReportRow(std::size_t length) : chars_(length, U' ') {}

  ReportRow& Put(int column, std::string_view piece);
  std::string Text() const;

 private:
  std::u32string chars_;
};

}  // namespace talvik
