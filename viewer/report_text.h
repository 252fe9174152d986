#pragma once
// A report file as the viewer shows it: the text reports are code page
// 1251, the CSV copies UTF-8 with a byte-order mark; lines end in CR LF.
#include <QString>
#include <QStringList>

#include <filesystem>

namespace talvik {

// The lines of the file, decoded; empty when it cannot be read.
QStringList ReadReportLines(const std::filesystem::path& file);
// Characters of the longest line.
int WidestLine(const QStringList& lines);

}  // namespace talvik
