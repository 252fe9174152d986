/*
 * Shows the charts of one archive in a window of their own and saves them as PNG or PDF. The
 * constructor builds the lasting parts, while ShowCharts replaces the body below the heading and
 * sets the file stem that the save dialogs propose, so it has to run before a save makes sense.
 * Both save methods let pending events run and then picture page_, which does not contain the
 * buttons.
 */
#include "chart_view.h"

#include <QChartView>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "chart_panels.h"
#include "platform_paths.h"

namespace talvik {

namespace {

// Texts of the window (UTF-8: shown, never sent or written).
const QString kWindowTitle = QStringLiteral("Графики");
const QString kSavePngText = QStringLiteral("Сохранить PNG…");
const QString kSavePdfText = QStringLiteral("PDF…");
const QString kHourlyHeading = QStringLiteral("Часовой архив за %1");
const QString kDailyHeading = QStringLiteral("Суточный архив за %1");
const QString kMonthlyHeading = QStringLiteral("Месячный архив за %1, отчетный день %2");
const QString kPngDialogTitle = QStringLiteral("Сохранить графики в PNG");
const QString kPdfDialogTitle = QStringLiteral("Сохранить графики в PDF");
const QString kPngFilter = QStringLiteral("PNG (*.png)");
const QString kPdfFilter = QStringLiteral("PDF (*.pdf)");
const QString kRefusedTitle = QStringLiteral("talvarc");
const QString kRefusedText = QStringLiteral("Не удалось записать файл:\n%1");

// As the headings show a date: 08.04.2011, or 04.2011 for a month.
QString ShownDate(const PcDateTime& t, bool withDay) {
  QString text = QStringLiteral("%1.%2").arg(t.month, 2, 10, QLatin1Char('0')).arg(t.year, 4, 10, QLatin1Char('0'));
  if (withDay) text = QStringLiteral("%1.").arg(t.day, 2, 10, QLatin1Char('0')) + text;
  return text;
}

// As the file names carry it, in the order that sorts: 2011.04.08.
QString DateText(const PcDateTime& t, bool withDay) {
  QString text = QStringLiteral("%1.%2").arg(t.year, 4, 10, QLatin1Char('0')).arg(t.month, 2, 10, QLatin1Char('0'));
  if (withDay) text += QStringLiteral(".%1").arg(t.day, 2, 10, QLatin1Char('0'));
  return text;
}

// The charts lay out their series in posted events: let those run first.
void Settle() {
  // Handling an event can post further ones, hence several passes. User input is held back, so a
  // click cannot start another save in the middle of this one.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

// Qt::Window makes this a separate window even when it has a parent, which still owns it.
ChartView::ChartView(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("ChartView"));
  setWindowTitle(kWindowTitle);
  setWindowModality(Qt::NonModal);
  resize(860, 720);

  auto* layout = new QVBoxLayout(this);
  page_ = new QWidget(this);
  page_->setObjectName(QStringLiteral("ChartPage"));
  // The page paints its own white ground, so a saved PNG does not take on the window's theme
  // colour.
  page_->setAutoFillBackground(true);
  QPalette white = page_->palette();
  white.setColor(QPalette::Window, Qt::white);
  page_->setPalette(white);
  pageLayout_ = new QVBoxLayout(page_);
  pageLayout_->setContentsMargins(6, 6, 6, 6);
  heading_ = new QLabel(page_);
  heading_->setObjectName(QStringLiteral("ChartHeading"));
  QFont headingFont = heading_->font();
  headingFont.setBold(true);
  headingFont.setPixelSize(15);
  heading_->setFont(headingFont);
  heading_->setAlignment(Qt::AlignCenter);
  pageLayout_->addWidget(heading_);
  marks_ = new QLabel(page_);
  marks_->setObjectName(QStringLiteral("ChartMarks"));
  marks_->setWordWrap(true);
  marks_->setAlignment(Qt::AlignCenter);
  pageLayout_->addWidget(marks_);
  layout->addWidget(page_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  pngButton_ = new QPushButton(kSavePngText, this);
  pngButton_->setObjectName(QStringLiteral("SavePngButton"));
  pdfButton_ = new QPushButton(kSavePdfText, this);
  pdfButton_->setObjectName(QStringLiteral("SavePdfButton"));
  buttons->addWidget(pngButton_);
  buttons->addWidget(pdfButton_);
  layout->addLayout(buttons);
  connect(pngButton_, &QPushButton::clicked, this, &ChartView::AskAndSavePng);
  connect(pdfButton_, &QPushButton::clicked, this, &ChartView::AskAndSavePdf);
}

void ChartView::ShowCharts(const ArchiveChartData& data, const PcDateTime& picked) {
  // A deleted widget leaves its parent's layout by itself and takes its charts or table with it,
  // so nothing of the previous archive remains on the page.
  delete body_;
  body_ = new QWidget(page_);
  body_->setObjectName(QStringLiteral("ChartBody"));
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(2);
  switch (data.archive) {
    case ChartArchive::Hourly:
      heading_->setText(kHourlyHeading.arg(ShownDate(picked, true)));
      fileStem_ = QStringLiteral("grafik_chas_") + DateText(picked, true);
      break;
    case ChartArchive::Daily:
      heading_->setText(kDailyHeading.arg(ShownDate(picked, false)));
      fileStem_ = QStringLiteral("grafik_sut_") + DateText(picked, false);
      break;
    case ChartArchive::Monthly:
      // arg fills the lowest marker first: the date goes to %1, the reporting day to %2.
      heading_->setText(kMonthlyHeading.arg(ShownDate(picked, false)).arg(data.reportingDay));
      fileStem_ = QStringLiteral("grafik_mes_") + DateText(picked, false);
      break;
  }
  // Turns grafik_sut_2011.04 into grafik_sut_2011_04, so the dot of the extension is the only one
  // in the proposed name.
  fileStem_.replace(QLatin1Char('.'), QLatin1Char('_'));
  marks_->setText(MarksText(data));
  // The monthly table has the flags in its last row, so the line would repeat them.
  marks_->setVisible(!data.marks.empty() && data.archive != ChartArchive::Monthly);
  if (data.archive == ChartArchive::Monthly) {
    bodyLayout->addWidget(MonthTable(data, body_), 0, Qt::AlignHCenter);
    bodyLayout->addStretch(1);
  } else {
    for (const ChartPanel& panel : data.panels) {
      bodyLayout->addWidget(PanelWidget(panel, data, body_), 1);
    }
    // Waits until all panels are built, since the widest labels set the margin for the rest. Notes
    // for failed panels are no QChartView and are passed over.
    AlignStackedCharts(body_->findChildren<QChartView*>());
  }
  pageLayout_->addWidget(body_, 1);
}

bool ChartView::SavePng(const QString& path) {
  Settle();
  // The format is named, so the extension the user typed does not decide it.
  return page_->grab().save(path, "PNG");
}

bool ChartView::SavePdf(const QString& path) {
  Settle();
  // Drawn straight onto the PDF the charts lose their legends: the page
  // goes in as a picture of three times the screen's pixels.
  constexpr int kSharpness = 3;
  QImage picture(page_->size() * kSharpness, QImage::Format_RGB32);
  // With this ratio render still works in the page's own coordinates but fills three times the
  // pixels: a page 800 wide gives a picture of 2400.
  picture.setDevicePixelRatio(kSharpness);
  picture.fill(Qt::white);
  page_->render(&picture);

  QPdfWriter writer(path);
  // Size, orientation and resolution are set before painting begins, because the scale below is
  // worked out from the width and height they yield.
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageOrientation(page_->width() > page_->height() ? QPageLayout::Landscape : QPageLayout::Portrait);
  writer.setResolution(300);
  writer.setTitle(heading_->text());
  QPainter painter;
  // Fails when the file cannot be opened for writing; the caller then shows the warning.
  if (!painter.begin(&writer)) return false;
  // The smaller ratio fits the whole page without distortion. A page of 800 by 600 on 3200 by 2100
  // has ratios 4 and 3.5, so it is drawn 2800 by 2100 from the top left corner.
  const double scale = std::min(writer.width() / double(page_->width()), writer.height() / double(page_->height()));
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, page_->width() * scale, page_->height() * scale), picture);
  return painter.end();
}

void ChartView::Refused(const QString& path) {
  QMessageBox::warning(this, kRefusedTitle, kRefusedText.arg(path));
}

void ChartView::AskAndSavePng() {
  const QString start = QString::fromStdString((ReportDirectory() / fileStem_.toStdString()).string()) +
                        QStringLiteral(".png");
  const QString path = QFileDialog::getSaveFileName(this, kPngDialogTitle, start, kPngFilter);
  // An empty path means the dialog was cancelled: nothing is written and no warning appears.
  if (!path.isEmpty() && !SavePng(path)) Refused(path);
}

void ChartView::AskAndSavePdf() {
  const QString start = QString::fromStdString((ReportDirectory() / fileStem_.toStdString()).string()) +
                        QStringLiteral(".pdf");
  const QString path = QFileDialog::getSaveFileName(this, kPdfDialogTitle, start, kPdfFilter);
  if (!path.isEmpty() && !SavePdf(path)) Refused(path);
}


}  // namespace talvik
