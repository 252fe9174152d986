#pragma once
// Pages of a report for the printer and for PDF: A4, landscape for the wide
// archive reports and portrait for the parameter report, the fixed-pitch
// font sized so that the widest line fits the page's width.
#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <filesystem>

class QPagedPaintDevice;

namespace talvik {

// Landscape when the widest line is longer than a portrait page holds at a
// readable size (the archive reports have 152 to 157 columns, the
// parameter report fewer than 100).
inline constexpr int kPortraitColumns = 110;
QPageLayout::Orientation OrientationFor(const QStringList& lines);
// A4, the orientation for these lines, margins of 10 mm.
void SetUpReportPage(QPagedPaintDevice& device, const QStringList& lines);
// Paints the lines on as many pages as they need, within the device's
// page layout (set up by SetUpReportPage or by the print dialog).
void PaintReport(QPagedPaintDevice& device, const QStringList& lines);
// These lines as a PDF in memory (titled "talvarc: name"); empty when it
// could not be made. Needs a QGuiApplication (fonts).
QByteArray ReportPdfBytes(const QStringList& lines, const QString& name);
// The report file as a PDF; the error text (empty when written).
QString WriteReportPdf(const std::filesystem::path& report, const std::filesystem::path& pdf);

}  // namespace talvik
