/*
 * Lays out a report's text lines on A4 pages in a fixed-pitch font and produces a PDF, either in
 * memory or on disk. Both routes go through Paint, which sets the document properties, then the
 * page layout, then draws. That order matters: PaintReport derives the font size and rows per page
 * from the device's current printable area.
 */
#include "report_pdf.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

#include "report_text.h"

namespace talvik {

namespace {

const QString kFixedFont = QStringLiteral("DejaVu Sans Mono");
constexpr double kLargestPoints = 11.0;  // short reports are not blown up
constexpr double kWidthSlack = 0.98;     // rounding of glyph advances on the device
constexpr double kMarginMm = 10.0;
const QString kPdfTitle = QStringLiteral("talvarc");
const QString kCannotRead = QStringLiteral("Не удалось прочитать файл отчета %1");
const QString kCannotWrite = QStringLiteral("Не удалось записать файл PDF %1");

QFont ReportFont(double points) {
  QFont font(kFixedFont);
  // Steers Qt to another monospaced font when the named one is absent; the width fitting relies on
  // equal advances.
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSizeF(points);
  return font;
}

}  // namespace

namespace {

void Paint(QPdfWriter& writer, const QStringList& lines, const QString& name) {
  writer.setTitle(kPdfTitle + QStringLiteral(": ") + name);
  writer.setCreator(kPdfTitle);
  SetUpReportPage(writer, lines);
  PaintReport(writer, lines);
}

}  // namespace

QPageLayout::Orientation OrientationFor(const QStringList& lines) {
  // A line of exactly kPortraitColumns still stays portrait.
  return WidestLine(lines) > kPortraitColumns ? QPageLayout::Landscape : QPageLayout::Portrait;
}

void SetUpReportPage(QPagedPaintDevice& device, const QStringList& lines) {
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), OrientationFor(lines),
                                   QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
}

void PaintReport(QPagedPaintDevice& device, const QStringList& lines) {
  QPainter painter(&device);
  // The painter starts at the top left of the printable area, in device pixels.
  const QRectF page(0, 0, device.width(), device.height());
  // Measured at a trial size on this device, then scaled: a fixed-pitch
  // line's width grows in proportion to the font size.
  const int widest = std::max(1, WidestLine(lines));
  QFont font = ReportFont(kLargestPoints);
  const double trial = QFontMetricsF(font, &device).horizontalAdvance(QString(widest, QLatin1Char('0')));
  if (trial > 0 && trial > page.width() * kWidthSlack) {
    // For example, width 1000 and trial 1960 give 11 * 1000 * 0.98 / 1960 = 5.5 points.
    font.setPointSizeF(kLargestPoints * page.width() * kWidthSlack / trial);
  }
  painter.setFont(font);
  const QFontMetricsF metrics(font, &device);
  const double step = metrics.lineSpacing();
  // At least one row, so the modulo below never divides by zero.
  const int perPage = std::max(1, static_cast<int>(std::floor(page.height() / step)));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int row = static_cast<int>(i % perPage);
    if (i > 0 && row == 0) device.newPage();
    // drawText places the baseline, hence the ascent; without it the first row would rise above
    // the printable area.
    painter.drawText(QPointF(0, metrics.ascent() + row * step), lines[i]);
  }
}

QByteArray ReportPdfBytes(const QStringList& lines, const QString& name) {
  QBuffer buffer;
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  {
    QPdfWriter writer(&buffer);
    Paint(writer, lines, name);
  }
  return buffer.data();
}

QString WriteReportPdf(const std::filesystem::path& report, const std::filesystem::path& pdf) {
  const QString reportName = QString::fromStdString(report.string());
  if (!QFile::exists(reportName)) return kCannotRead.arg(reportName);
  const QStringList lines = ReadReportLines(report);
  const QString pdfName = QString::fromStdString(pdf.string());
  // Paint returns no status, so an unwritable path is caught here. Opening also empties an
  // existing file, and the probe closes before the writer starts.
  if (QFile probe(pdfName); !probe.open(QIODevice::WriteOnly)) return kCannotWrite.arg(pdfName);
  {
    QPdfWriter writer(pdfName);
    Paint(writer, lines, QString::fromStdString(report.filename().string()));
  }
  QFile written(pdfName);
  // The probe leaves an empty file behind, so existence alone does not prove success.
  if (!written.exists() || written.size() == 0) return kCannotWrite.arg(pdfName);
  return {};
}

}  // namespace talvik
