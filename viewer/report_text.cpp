#include "report_text.h"

#include <QFile>

#include <algorithm>

#include "cp1251.h"

namespace talvik {

namespace {
const QByteArray kUtf8Mark("\xEF\xBB\xBF");
}  // namespace

QStringList ReadReportLines(const std::filesystem::path& file) {
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = in.readAll();
  const QString text = bytes.startsWith(kUtf8Mark)
                           ? QString::fromUtf8(bytes.mid(kUtf8Mark.size()))
                           : QString::fromStdString(Utf8FromCp1251(std::string_view(bytes.constData(), bytes.size())));
  QStringList lines = text.split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();  // after the last line end
  return lines;
}

int WidestLine(const QStringList& lines) {
  qsizetype widest = 0;
  for (const QString& line : lines) widest = std::max(widest, line.size());
  return static_cast<int>(widest);
}

}  // namespace talvik
