#pragma once
// talvarc-cli history: the stored records of one meter over a period, from
// the store alone (no line is opened): a table, JSON lines or the CSV.
#include <QStringList>

#include <functional>
#include <string>

namespace talvik::cli {

struct HistoryOutput {
  int exitCode = 0;  // 0 all there, 1 gaps or failed values or no such meter, 2 usage, 3 no store
  std::string out;   // for stdout
  std::string err;   // for stderr, UTF-8
};

// arguments: the program's, "history" among them at index 1. With `write`
// the rows go there as they are read (out stays empty), else into out.
HistoryOutput RunHistoryCommand(const QStringList& arguments, char decimalSeparator,
                                const std::function<void(const std::string&)>& write = {});

}  // namespace talvik::cli
