#pragma once
// Real reports for the viewer's tests: the archive jobs on the fake line
// write them; poppler's tools read the PDFs back.
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "archive_test_support.h"

namespace talvik::testing {

// An hourly, daily and monthly report of 1 April 2011 with a few values.
inline void WriteArchiveReports(ArchiveBench& b) {
  b.meter.Real(0, 1104010000u, 0, 12.5f);
  b.meter.Real(0, 1104010000u, 9, 70.25f);
  b.meter.Integer(0, 1104010500u, 17, 1u << 12);
  b.meter.Integer(3, 1104012300u, 0, 123456);
  b.host.picked = {2011, 4, 1, 0, 0, 0};
  b.host.now = {2011, 5, 20, 10, 0, 0};
  b.values.Parameter(3) = 25;
  RunHourlyJob(b.ctx);
  RunDailyJob(b.ctx);
  RunMonthlyJob(b.ctx);
  b.files.Flush(ReportFile::Hourly);
}

// Runs a tool for at most 30 s; its standard output, or nothing on failure.
inline QByteArray RunTool(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished(5000);
    ADD_FAILURE() << program.toStdString() << " did not finish";
    return {};
  }
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput();
}

// Blanks collapsed: pdftotext -layout keeps the columns, not every blank.
inline QString Collapsed(const QString& text) {
  return text.simplified();
}

// Dark pixels of page 1 rendered at 40 dpi; its size through width, height.
inline int DarkPixelsOfFirstPage(const QString& pdf, const QString& pngBase, QSize* size) {
  RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                      QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                      QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, pngBase});
  const QImage page(pngBase + QStringLiteral(".png"));
  if (size != nullptr) *size = page.size();
  int dark = 0;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
  }
  return dark;
}

}  // namespace talvik::testing
