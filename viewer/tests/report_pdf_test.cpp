// The PDF of a report: A4 landscape for the archive reports and portrait for
// a narrow one, a page that is not blank, and every line of the report in
// the text poppler reads back from the pages.
#include <gtest/gtest.h>

#include <QFile>

#include "report_pdf.h"
#include "report_test_support.h"
#include "report_text.h"

namespace talvik::testing {
namespace {

struct PdfCase {
  const char* name;
  ReportFile file;
  QPageLayout::Orientation orientation;
};
void PrintTo(const PdfCase& c, std::ostream* os) { *os << c.name; }

class ReportPdfTest : public ::testing::TestWithParam<PdfCase> {};

TEST_P(ReportPdfTest, PagesHoldEveryLineAtAFontThatFitsTheWidestOne) {
#ifdef _WIN32
  GTEST_SKIP() << "pdftoppm and pdftotext, which read the pages back, are Linux tools";
#endif
  const PdfCase& c = GetParam();
  ArchiveBench b;
  WriteArchiveReports(b);
  if (c.file == ReportFile::Parameters) {
    // A narrow report, long enough for a second page.
    for (int i = 0; i < 90; ++i) b.files.WriteLine(c.file, "Параметр № " + std::to_string(i) + " : 1.000");
    b.files.Flush(c.file);
  }
  const std::filesystem::path report = b.files.PathOf(c.file);
  const QStringList lines = ReadReportLines(report);
  ASSERT_GT(lines.size(), 5);
  EXPECT_EQ(OrientationFor(lines), c.orientation);

  const std::filesystem::path pdf = b.dir / "report.pdf";
  EXPECT_EQ(WriteReportPdf(report, pdf), QString());
  const QString pdfName = QString::fromStdString(pdf.string());

  QSize size;
  EXPECT_GT(DarkPixelsOfFirstPage(pdfName, QString::fromStdString((b.dir / "page").string()), &size), 200);
  // A4 at 40 dpi: 331 x 468 pixels, turned for landscape.
  if (c.orientation == QPageLayout::Landscape) {
    EXPECT_GT(size.width(), size.height());
  } else {
    EXPECT_LT(size.width(), size.height());
  }

  const QString text = QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfName,
                                                                              QStringLiteral("-")}));
  const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
  EXPECT_GE(pages.size(), 1);
  // Each line whole on one line of the text read back, in order: none cut
  // at the right margin, none lost between pages.
  const QStringList read = text.split(QRegularExpression(QStringLiteral("[\n\f]")));
  qsizetype at = 0;
  for (const QString& line : lines) {
    const QString want = Collapsed(line);
    if (want.isEmpty()) continue;
    const qsizetype from = at;
    while (at < read.size() && Collapsed(read[at]) != want) ++at;
    ASSERT_LT(at, read.size()) << "not in the PDF: " << line.toStdString() << " (looked from line " << from << ")";
    ++at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ReportPdfTest,
    ::testing::Values(PdfCase{"hourly", ReportFile::Hourly, QPageLayout::Landscape},
                      PdfCase{"daily", ReportFile::Daily, QPageLayout::Landscape},
                      PdfCase{"monthly", ReportFile::Monthly, QPageLayout::Landscape},
                      PdfCase{"narrow", ReportFile::Parameters, QPageLayout::Portrait}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportPdf, AMissingReportIsAnErrorNamingIt) {
  const QString error = WriteReportPdf("/nonexistent/x_chas.txt", "/tmp/never.pdf");
  EXPECT_TRUE(error.contains(QStringLiteral("x_chas.txt"))) << error.toStdString();
}

TEST(ReportPdf, AnUnwritablePdfIsAnErrorNamingIt) {
  ArchiveBench b;
  WriteArchiveReports(b);
  const QString error = WriteReportPdf(b.files.PathOf(ReportFile::Monthly), "/nonexistent/dir/m.pdf");
  EXPECT_TRUE(error.contains(QStringLiteral("m.pdf"))) << error.toStdString();
}

}  // namespace
}  // namespace talvik::testing
