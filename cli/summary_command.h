#pragma once
// talvarc-cli summary YYYY-MM: the month's summary of every meter in the
// store, from the store alone (no line is opened): svodka_YYYY_MM.txt in the
// report folder (code page 1251, CR LF), with --csv its CSV copy beside it,
// and the same table on stdout.
#include <QStringList>

#include <string>

#include "calendar.h"

namespace talvik::cli {

struct SummaryOutput {
  int exitCode = 0;  // 0 every meter complete, 1 some incomplete, 2 usage, 3 no store or file
  std::string out;   // for stdout, UTF-8
  std::string err;   // for stderr, UTF-8
};

// arguments: the program's, "summary" at index 1.
SummaryOutput RunSummaryCommand(const QStringList& arguments, char decimalSeparator, const PcDateTime& now);

}  // namespace talvik::cli
