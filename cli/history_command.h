#pragma once
// talvarc-cli history: the stored records of one meter over a period, from
// the store alone (no line is opened): a table, JSON lines or the CSV.
#include <QStringList>

#include <string>

namespace talvik::cli {

struct HistoryOutput {
  int exitCode = 0;  // 0 all there, 1 gaps or failed values, 2 usage, 3 no store
  std::string out;   // for stdout
  std::string err;   // for stderr, UTF-8
};

// arguments: the program's, "history" among them at index 1.
HistoryOutput RunHistoryCommand(const QStringList& arguments, char decimalSeparator);

}  // namespace talvik::cli
