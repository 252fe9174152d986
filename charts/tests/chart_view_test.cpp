// The chart window on the offscreen platform: what it draws, gaps and the
// all-failed text, the monthly table, and PNG and PDF files that hold it.
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QApplication>
#include <QAreaSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "archive_test_support.h"
#include "chart_view.h"

namespace talvik::testing {
namespace {

// A point of one cell, drawn or not.
ChartPoint Point(int x, double v, bool drawn = true) {
  // The text has std::to_string's six decimals, 70.2 becoming "70.200000", not a report cell's
  // format. No test in this file compares it.
  ChartPoint p;
  p.x = x;
  p.cell.value = v;
  p.cell.text = std::to_string(v);
  p.cell.drawn = drawn;
  return p;
}

// A plausible day: supply sagging at 03, return steady, T3 flat; M1 stops
// at 10-11 (failed reads), heat following the supply.
ArchiveChartData Day() {
  // The archive kind, volume and the first and last x keep their defaults, which the tests below
  // take as an hourly archive with mass flows. The daily tests overwrite them.
  ArchiveChartData d;
  d.energyUnit = "Гкал";
  d.panels[0].quantity = ChartQuantity::Temperature;
  d.panels[1].quantity = ChartQuantity::Flow;
  d.panels[2].quantity = ChartQuantity::Heat;
  // Each line starts with its cell and no points. The loop below fills the lines by index, so the
  // order here decides which quantity gets which values.
  d.panels[0].lines = {{kCellT1, {}}, {kCellT2, {}}, {kCellT3, {}}};
  d.panels[1].lines = {{kCellFlow1, {}}, {kCellFlow2, {}}};
  d.panels[2].lines = {{kCellW1, {}}, {kCellW2, {}}};
  for (int h = 0; h < 24; ++h) {
    // Traced for 03: the sag is 6, so T1 is 70 - 6 + 0.2 * 3 = 64.6 and W1 is 0.38 - 0.06 = 0.32.
    // At 04 the sag is half of that, and elsewhere it is zero.
    const double sag = h == 3 ? 6.0 : h == 4 ? 3.0 : 0.0;
    d.panels[0].lines[0].points.push_back(Point(h, 70.0 - sag + 0.2 * (h % 5)));
    d.panels[0].lines[1].points.push_back(Point(h, 42.0 + 0.1 * (h % 3)));
    d.panels[0].lines[2].points.push_back(Point(h, 55.0));
    // The failed hours keep a normal value and only lose the drawn flag, so a gap in the chart
    // must come from the flag and not from a zero or a missing point.
    d.panels[1].lines[0].points.push_back(Point(h, 12.0 + 0.25 * (h % 4), h != 10 && h != 11));
    d.panels[1].lines[1].points.push_back(Point(h, 11.5 + 0.25 * (h % 4)));
    d.panels[2].lines[0].points.push_back(Point(h, 0.38 - (sag / 100)));
    d.panels[2].lines[1].points.push_back(Point(h, 0.06));
  }
  // One mark with a single label and one with two, so the tests cover both the plain and the
  // comma-joined wording.
  d.marks = {{3, {"T1<"}}, {17, {"P1>", "G1>"}}};
  return d;
}

// Pixels that differ from the page's white, in a grabbed widget.
double InkShare(const QImage& image) {
  // Grey below 235 counts as ink, so very pale tints do not. The share alone would accept a solid
  // dark rectangle, hence the second check on the number of colours, which a null image fails too.
  long ink = 0;
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (qGray(c) < 235) ++ink;
      colours.insert(c);
    }
  }
  EXPECT_GT(colours.size(), 20u) << "a picture of one or two colours";
  return double(ink) / (double(image.width()) * image.height());
}

// Gives a path only and creates nothing; the test that writes the file also removes it.
std::filesystem::path Scratch(const char* name) {
  return std::filesystem::temp_directory_path() / (std::string("talvik_chart_view_") + name);
}

TEST(ChartView, ThreeStackedChartsWithRussianAxesGapsAndShadedHours) {
  ChartView view;
  view.ShowCharts(Day(), {2011, 4, 8});
  view.show();
  EXPECT_EQ(view.objectName(), QStringLiteral("ChartView"));
  EXPECT_EQ(view.windowTitle(), QStringLiteral("Графики"));
  EXPECT_FALSE(view.isModal());
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("ChartHeading"))->text(),
            QStringLiteral("Часовой архив за 08.04.2011"));
  // The checks index the found views as temperature, flow and heat, so they rely on finding them
  // in the order they are stacked.
  const auto views = view.findChildren<QChartView*>();
  ASSERT_EQ(views.size(), 3);
  EXPECT_EQ(views[0]->chart()->title(), QStringLiteral("Температура"));
  EXPECT_EQ(views[1]->chart()->title(), QStringLiteral("Расход"));
  EXPECT_EQ(views[2]->chart()->title(), QStringLiteral("Тепловая мощность"));
  QStringList yTitles, xTitles;
  for (QChartView* v : views) {
    xTitles << v->chart()->axes(Qt::Horizontal).front()->titleText();
    yTitles << v->chart()->axes(Qt::Vertical).front()->titleText();
  }
  EXPECT_EQ(xTitles, QStringList({"Час", "Час", "Час"}));
  // Mass flows: the axis says M, as the legend's M1 and M2 do.
  EXPECT_EQ(yTitles, QStringList({"T, °C", "M, т/ч", "W, Гкал/ч"}));

  // M1 broken by its two failed hours: two runs, 10 + 12 points, one legend entry.
  QList<QLineSeries*> m1;
  // A chart holds the shaded bands as well as the lines, and a broken line is several series of
  // the same name, so both type and name are needed to pick the runs of M1.
  for (QAbstractSeries* s : views[1]->chart()->series()) {
    auto* line = qobject_cast<QLineSeries*>(s);
    if (line != nullptr && line->name() == QStringLiteral("M1")) m1 << line;
  }
  ASSERT_EQ(m1.size(), 2);
  EXPECT_EQ(m1[0]->count(), 10);
  // Hours 0 to 9 make the ten points of the first run and 12 to 23 the twelve of the second.
  // Starting at x 12 shows that neither failed hour was bridged or attached to a run.
  EXPECT_EQ(m1[1]->count(), 12);
  EXPECT_EQ(m1[1]->at(0).x(), 12.0);
  int visibleM1 = 0;
  // Every series brings its own legend marker, so two runs would list M1 twice unless one of the
  // markers is hidden.
  for (QLineSeries* s : m1) {
    for (QLegendMarker* marker : views[1]->chart()->legend()->markers(s)) visibleM1 += marker->isVisible();
  }
  EXPECT_EQ(visibleM1, 1);
  // Lines told apart without colour.
  std::set<int> styles;
  for (QAbstractSeries* s : views[0]->chart()->series()) {
    // A set keeps equal pen styles once, so a size of three means that T1, T2 and T3 all differ.
    if (auto* line = qobject_cast<QLineSeries*>(s)) styles.insert(int(line->pen().style()));
  }
  EXPECT_EQ(styles.size(), 3u);

  QStringList tips;
  for (QAbstractSeries* s : views[0]->chart()->series()) {
    // Each band carries its hour and labels in the "flags" property. A band without it would add
    // an empty string here and fail the comparison.
    if (auto* band = qobject_cast<QAreaSeries*>(s)) tips << band->property("flags").toString();
  }
  EXPECT_EQ(tips, QStringList({"Час 03: T1<", "Час 17: P1>, G1>"}));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("ChartMarks"))->text(),
            QStringLiteral("Нештатные ситуации (заштрихованы): T1< — часы 03; P1>, G1> — часы 17"));
}

TEST(ChartView, DailyChartsRunOverTheDaysAndListTheirAbnormalDaysInRuns) {
  ArchiveChartData d = Day();
  d.archive = ChartArchive::Daily;
  d.volume = true;
  d.firstX = 1;
  d.lastX = 31;
  for (ChartPanel& panel : d.panels) {
    for (ChartLine& line : panel.lines) {
      // Stretches the 24 points to 31: day 25 copies index 1 and day 31 copies index 7. push_back
      // accepts a reference into its own vector, even when it has to reallocate.
      for (int day = 25; day <= 31; ++day) line.points.push_back(line.points[std::size_t(day - 24)]);
      // The copies still have their old hour as x, so x is set anew from the position. Index 0
      // becomes day 1, and the gap of M1 at hours 10 and 11 moves to days 11 and 12.
      for (std::size_t k = 0; k < line.points.size(); ++k) line.points[k].x = int(k) + 1;
    }
  }
  // Days 1, 2, 3 and 30 share a label and must end up in one entry, with the neighbours joined as
  // 01–03. Day 9 has a mark without labels, which must still be listed, under a text of its own.
  d.marks = {{1, {"T1<"}}, {2, {"T1<"}}, {3, {"T1<"}}, {9, {}}, {30, {"T1<"}}};
  ChartView view;
  view.ShowCharts(d, {2011, 3, 15});
  view.show();
  // Lets the pending layout and paint events run before the page is grabbed further down.
  QApplication::processEvents();
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("ChartHeading"))->text(), QStringLiteral("Суточный архив за 03.2011"));
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("ChartMarks"))->text(),
            QStringLiteral("Нештатные ситуации (заштрихованы): T1< — дни 01–03, 30; бит без обозначения — дни 09"));
  const auto views = view.findChildren<QChartView*>();
  ASSERT_EQ(views.size(), 3);
  auto* x = qobject_cast<QValueAxis*>(views[1]->chart()->axes(Qt::Horizontal).front());
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->titleText(), QStringLiteral("День месяца"));
  // Half a day is added on each side, 1 - 0.5 and 31 + 0.5, so the first and last day do not lie
  // on the edge of the plot.
  EXPECT_EQ(x->min(), 0.5);
  EXPECT_EQ(x->max(), 31.5);
  // The volume flag changes both the letter and the unit: G in м3/ч here, against M in т/ч for the
  // mass flows of the hourly test.
  EXPECT_EQ(views[1]->chart()->axes(Qt::Vertical).front()->titleText(), QStringLiteral("G, м3/ч"));
  EXPECT_GT(InkShare(view.Page()->grab().toImage()), 0.02);
}

TEST(ChartView, TheAbnormalLegendSquareHasTheShadingsColour) {
  ChartView view;
  view.ShowCharts(Day(), {2011, 4, 8});
  view.show();
  QApplication::processEvents();
  const auto views = view.findChildren<QChartView*>();
  ASSERT_EQ(views.size(), 3);
  int shown = 0;
  for (QAbstractSeries* s : views[0]->chart()->series()) {
    auto* band = qobject_cast<QAreaSeries*>(s);
    if (band == nullptr) continue;
    // Both marked hours are bands with markers of their own, so hidden markers are expected here
    // and passed over.
    for (QLegendMarker* marker : views[0]->chart()->legend()->markers(band)) {
      if (!marker->isVisible()) continue;
      ++shown;
      EXPECT_EQ(marker->label(), QStringLiteral("НС"));
      EXPECT_EQ(marker->brush().color(), band->brush().color());
      EXPECT_EQ(marker->shape(), QLegend::MarkerShapeRectangle);
    }
  }
  // One entry explains the shading however many bands there are. The count also keeps the test
  // from passing when no marker was visible and the checks inside the loop never ran.
  EXPECT_EQ(shown, 1);
}

TEST(ChartView, AMonthWithEveryDayFlaggedIsShadedLighterWithTheGridReadable) {
  ArchiveChartData d = Day();
  d.archive = ChartArchive::Daily;
  d.firstX = 1;
  // The range ends at day 24 to fit the 24 points of Day(), so 24 marks are enough to flag every
  // day.
  d.lastX = 24;
  for (ChartPanel& panel : d.panels)
    for (ChartLine& line : panel.lines)
      for (std::size_t k = 0; k < line.points.size(); ++k) line.points[k].x = int(k) + 1;
  // Returns the colours by value, because the view and its charts are destroyed when the lambda
  // ends.
  const auto bandsOf = [](const ArchiveChartData& data, QColor* grid) {
    ChartView view;
    view.ShowCharts(data, {2011, 3, 15});
    const auto views = view.findChildren<QChartView*>();
    std::vector<QColor> fills;
    for (QAbstractSeries* s : views.front()->chart()->series())
      if (auto* band = qobject_cast<QAreaSeries*>(s)) fills.push_back(band->brush().color());
    *grid = qobject_cast<QValueAxis*>(views.front()->chart()->axes(Qt::Horizontal).front())->gridLineColor();
    return fills;
  };
  QColor someGrid, allGrid;
  // The same data is drawn twice, first with one flagged day of 24 and then with all of them, so
  // only the marks can account for a difference in colour.
  d.marks = {{3, {"T1<"}}};
  const std::vector<QColor> some = bandsOf(d, &someGrid);
  d.marks.clear();
  for (int day = 1; day <= 24; ++day) d.marks.push_back({day, {"T1<"}});
  const std::vector<QColor> all = bandsOf(d, &allGrid);
  ASSERT_EQ(some.size(), 1u);
  ASSERT_EQ(all.size(), 24u);
  EXPECT_LT(all.front().alpha(), some.front().alpha());  // lighter
  EXPECT_LT(qGray(allGrid.rgb()), qGray(someGrid.rgb()));  // the grid darker, to read through it
}

TEST(ChartView, TheRenderedChartsAreNotBlankAndSaveAsPngAndPdf) {
  ChartView view;
  view.ShowCharts(Day(), {2011, 4, 8});
  view.show();
  QApplication::processEvents();
  const QImage image = view.Page()->grab().toImage();
  EXPECT_GT(InkShare(image), 0.02);

  const auto png = Scratch("hourly.png");
  const auto pdf = Scratch("hourly.pdf");
  ASSERT_TRUE(view.SavePng(QString::fromStdString(png.string())));
  ASSERT_TRUE(view.SavePdf(QString::fromStdString(pdf.string())));
  QImage saved(QString::fromStdString(png.string()));
  // The PNG has exactly the size of the page, without the buttons and without scaling.
  EXPECT_EQ(saved.size(), view.Page()->size());
  EXPECT_GT(InkShare(saved), 0.02);
  // A PDF file begins with these five characters, so reading them is enough to tell the format.
  std::string head(5, '\0');
  {
    std::ifstream in(pdf, std::ios::binary);  // closed before the file is removed: Windows keeps open files
    in.read(head.data(), 5);
  }
  EXPECT_EQ(head, "%PDF-");
  // A lower bound on the size catches a file that has a valid head but next to no content.
  EXPECT_GT(std::filesystem::file_size(pdf), 5000u);
  std::filesystem::remove(png);
  std::filesystem::remove(pdf);
  // Writing into a directory that does not exist has to be reported by the return value.
  EXPECT_FALSE(view.SavePng(QStringLiteral("/nonexistent-dir/x.png")));
}

TEST(ChartView, AxisNumbersTakeTheUsersDecimalSeparator) {
  // A default-constructed QLocale holds the current default. It is kept to be put back at the end,
  // since the default is shared by the whole process and later tests would otherwise get Russian
  // numbers.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  {
    // The view is created after the default locale is changed and destroyed by the inner block
    // before it is restored.
    ChartView view;
    view.ShowCharts(Day(), {2011, 4, 8});
    for (QChartView* v : view.findChildren<QChartView*>()) {
      EXPECT_TRUE(v->chart()->localizeNumbers());
      EXPECT_EQ(v->chart()->locale().decimalPoint(), QStringLiteral(","));
    }
  }
  QLocale::setDefault(before);
}

TEST(ChartView, AChartWhoseValuesAllFailedShowsTheTextInstead) {
  ArchiveChartData d = Day();
  // Both heat lines lose every point, while the values stay in place. One drawn point in either
  // line would be enough to keep the chart.
  for (ChartLine& l : d.panels[2].lines) {
    for (ChartPoint& p : l.points) p.cell.drawn = false;
  }
  ChartView view;
  view.ShowCharts(d, {2011, 4, 8});
  // The failed panel gets a label in place of a chart, so two chart views remain and not an empty
  // third.
  EXPECT_EQ(view.findChildren<QChartView*>().size(), 2);
  const auto* label = view.findChild<QLabel*>(QStringLiteral("AllFailedLabel"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("Тепловая мощность: нет данных — все обмены этого графика со сбоем"));
}

TEST(ChartView, TheNextJobReusesTheWindowAndTheMonthShowsATable) {
  ChartView view;
  view.ShowCharts(Day(), {2011, 4, 8});
  ArchiveChartData month;
  month.archive = ChartArchive::Monthly;
  // The unit comes with a leading blank, which must not reach the table: row 12 below expects
  // "Гдж/ч".
  month.energyUnit = " Гдж";
  month.reportingDay = 25;
  // Cell 15 keeps the text "1,50" but is not drawn, so the table has to choose "сбой обмена" by
  // the flag.
  for (std::size_t c = 0; c < month.monthCells.size(); ++c) month.monthCells[c] = {1.5, "1,50", c != 15};
  month.marks = {{23, {"T1>"}}};
  view.ShowCharts(month, {2011, 4, 8});
  // No events are processed between the two calls, so the old charts must be gone when ShowCharts
  // returns. Widgets merely waiting for deleteLater would still be found here.
  EXPECT_TRUE(view.findChildren<QChartView*>().isEmpty());
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("ChartHeading"))->text(),
            QStringLiteral("Месячный архив за 04.2011, отчетный день 25"));
  auto* table = view.findChild<QTableWidget*>(QStringLiteral("MonthTable"));
  ASSERT_NE(table, nullptr);
  // Rows 0 to 16 are the values by cell index, and row 17 lists the flags.
  ASSERT_EQ(table->rowCount(), 18);
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("M1"));
  EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("1,50"));
  EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("т/ч"));
  EXPECT_EQ(table->item(12, 2)->text(), QStringLiteral("Гдж/ч"));
  EXPECT_EQ(table->item(15, 1)->text(), QStringLiteral("сбой обмена"));
  EXPECT_EQ(table->item(17, 1)->text(), QStringLiteral("T1>"));
  view.show();
  QApplication::processEvents();
  EXPECT_GT(InkShare(view.Page()->grab().toImage()), 0.01);
  // Still two buttons after the second job: they stay in the window and are not added again with
  // each new body.
  EXPECT_EQ(view.findChildren<QPushButton*>().size(), 2);
  EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("SavePngButton"))->text(), QStringLiteral("Сохранить PNG…"));
  EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("SavePdfButton"))->text(), QStringLiteral("PDF…"));
}

}  // namespace
}  // namespace talvik::testing
