/*
 * Reads a report file up to a byte limit and turns it into lines of text. A leading byte-order
 * mark selects UTF-8, otherwise the bytes are converted from code page 1251. Failures give an
 * empty result without an error, so callers see no lines.
 */
#include "report_text.h"

#include <QFile>

#include <algorithm>
#include <system_error>

#include "cp1251.h"

namespace talvik {

namespace {
const QByteArray kUtf8Mark("\xEF\xBB\xBF");
const QByteArray kLineEnd("\r\n");
const QString kCutNotice = QStringLiteral("Показаны первые %1 МБ файла из %2 МБ: файл слишком велик, чтобы показать его целиком");

QString Megabytes(std::int64_t bytes) { return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1); }
}  // namespace

ReportText ReadReportText(const std::filesystem::path& file, std::int64_t limit) {
  ReportText out;
  std::error_code ec;
  // A FIFO or a device would block the open or never end.
  if (!std::filesystem::is_regular_file(file, ec)) return out;
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return out;
  out.fileBytes = in.size();
  QByteArray bytes = in.read(limit);
  if (in.size() > bytes.size()) {
    out.cut = true;
    // Whole lines only: no half line, no half character at the end.
    const qsizetype end = bytes.lastIndexOf(kLineEnd);
    // The last line end is kept: "a\r\nb\r\nc" is cut after "b\r\n", and the empty piece that the
    // split then leaves is dropped below.
    if (end >= 0) bytes.truncate(end + kLineEnd.size());
  }
  const QString text = bytes.startsWith(kUtf8Mark)
                           ? QString::fromUtf8(bytes.mid(kUtf8Mark.size()))
                           : QString::fromStdString(Utf8FromCp1251(std::string_view(bytes.constData(), bytes.size())));
  out.lines = text.split(QStringLiteral("\r\n"));
  // One empty piece at most is removed, so a blank line before the final line end survives; an
  // empty file gives no lines.
  if (!out.lines.isEmpty() && out.lines.back().isEmpty()) out.lines.removeLast();  // after the last line end
  return out;
}

QStringList ReadReportLines(const std::filesystem::path& file) { return ReadReportText(file).lines; }

QString CutNotice(const ReportText& text) {
  if (!text.cut) return {};
  return kCutNotice.arg(kReportReadLimit / (1024 * 1024)).arg(Megabytes(text.fileBytes));
}

int WidestLine(const QStringList& lines) {
  qsizetype widest = 0;
  for (const QString& line : lines) widest = std::max(widest, line.size());
  return static_cast<int>(widest);
}

}  // namespace talvik
