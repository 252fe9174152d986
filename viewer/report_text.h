#pragma once
// A report file as the viewer shows it: the text reports are code page
// 1251, the CSV copies UTF-8 with a byte-order mark; lines end in CR LF.
// Only the first 4 MB of a file are read: a report is far smaller, and a
// huge file in the folder must not take the window's memory and time.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>

namespace talvik {

inline constexpr std::int64_t kReportReadLimit = 4 * 1024 * 1024;

struct ReportText {
  QStringList lines;
  std::int64_t fileBytes = 0;  // the whole file's size
  bool cut = false;            // only the lines within the first kReportReadLimit bytes
};

// The lines of a regular file, decoded; nothing from anything else (a FIFO
// is never opened) or a file that cannot be read.
ReportText ReadReportText(const std::filesystem::path& file, std::int64_t limit = kReportReadLimit);
QStringList ReadReportLines(const std::filesystem::path& file);
// The Russian line the viewer shows above a text that was cut.
QString CutNotice(const ReportText& text);
// Characters of the longest line.
int WidestLine(const QStringList& lines);

}  // namespace talvik
