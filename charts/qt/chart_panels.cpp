/*
 * Builds the Qt widgets of the chart page from ArchiveChartData. PanelWidget gives a chart or,
 * when no point can be drawn, a note. OneChart fits the y axis first, because the shading bands
 * take their height from it, then adds the bands and after them the lines. It leaves the width of
 * the y labels in a property of the chart, which AlignStackedCharts reads once the charts of a
 * page exist. MonthTable and MarksText give the same data as a table and as one line of text.
 */
#include "chart_panels.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLocale>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>
#include <QToolTip>
#include <QValueAxis>

#include <set>

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvik {

namespace {

// Texts of the charts (UTF-8: shown, never sent or written).
const QString kHourAxis = QStringLiteral("Час");
const QString kDayAxis = QStringLiteral("День месяца");
const QString kAllFailedText = QStringLiteral("%1: нет данных — все обмены этого графика со сбоем");
const QString kAbnormalLegend = QStringLiteral("НС");
const QString kMarksLine = QStringLiteral("Нештатные ситуации (заштрихованы): %1");
const QString kMarkHours = QStringLiteral("часы");
const QString kMarkDays = QStringLiteral("дни");
const QString kAbnormalUnlabelled = QStringLiteral("бит без обозначения");
const QString kHourTip = QStringLiteral("Час %1");
const QString kDayTip = QStringLiteral("День %1");
const QString kFailedCell = QStringLiteral("сбой обмена");
const QString kNoAbnormal = QStringLiteral("нет");
const QString kTableHeadings[3] = {QStringLiteral("Величина"), QStringLiteral("Значение"), QStringLiteral("Единица")};

struct PanelLook {
  QString title;
  QString axisLetter;
};
PanelLook LookOf(ChartQuantity q) {
  switch (q) {
    case ChartQuantity::Temperature: return {QStringLiteral("Температура"), QStringLiteral("T")};
    case ChartQuantity::Flow: return {QStringLiteral("Расход"), QStringLiteral("G")};
    case ChartQuantity::Heat: return {QStringLiteral("Тепловая мощность"), QStringLiteral("W")};
  }
  return {};
}

// The names of the 17 report cells, as the report's headings name them.
QString CellLabel(int cell, bool volume) {
  const ArchiveColumn& c = kArchiveColumns[static_cast<std::size_t>(cell)];
  return QString::fromUtf8(volume ? c.volumeName : c.massName);
}

QString UnitOf(ColumnUnit unit, const ArchiveChartData& d) {
  return QString::fromStdString(ColumnUnitText(unit, d.volume, d.energyUnit));
}

// A chart has one unit for its axis and tooltips, so it comes from the panel's quantity and not
// from the columns of its lines.
ColumnUnit KindOf(ChartQuantity q) {
  switch (q) {
    case ChartQuantity::Temperature: return ColumnUnit::Temperature;
    case ChartQuantity::Flow: return ColumnUnit::Flow;
    case ChartQuantity::Heat: return ColumnUnit::Heat;
  }
  return ColumnUnit::Temperature;
}

// Lines told apart in black and white too: dark, middle and light colours,
// solid, dashed and dotted, round, square and triangular markers.
struct LineLook {
  QColor color;
  Qt::PenStyle style;
  int marker;  // 0 circle, 1 square, 2 triangle
};
// Taken by a line's place in its panel, not by its cell number, so the first line of a chart is
// solid with circles whichever cell it follows.
const LineLook kLineLooks[] = {
    {QColor(0x1a, 0x2f, 0x80), Qt::SolidLine, 0},
    {QColor(0xc0, 0x30, 0x20), Qt::DashLine, 1},
    {QColor(0x20, 0x90, 0x40), Qt::DotLine, 2},
};
// The last number is the opacity out of 255: 90 covers about 35 percent, the 40 used below about
// 16.
const QColor kAbnormalFill(0xff, 0xb0, 0x30, 90);
const QColor kAbnormalEdge(0xd0, 0x80, 0x10, 160);
// Every hour or day flagged: the shading would cover the whole plot, so it
// is lighter, without edges, and the grid is drawn darker to read through it.
const QColor kAbnormalEverywhereFill(0xff, 0xb0, 0x30, 40);
const QColor kGridThroughShading(0x90, 0x90, 0x90);

// Every x of the chart carries a mark.
bool EveryXMarked(const ArchiveChartData& d) {
  // A set makes the test independent of the order of the marks and of repeats.
  std::set<int> xs;
  for (const ChartMark& m : d.marks) xs.insert(m.x);
  for (int x = d.firstX; x <= d.lastX; ++x)
    if (xs.count(x) == 0) return false;
  // With an empty range the loop tests nothing, and that must not count as fully marked.
  return d.lastX >= d.firstX;
}
// Both the side of the marker image and the marker size set on the series; the two have to agree
// for the picture to keep its scale.
constexpr int kMarkerSize = 9;

QImage MarkerImage(const LineLook& look) {
  QImage image(kMarkerSize, kMarkerSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(look.color);
  // With size 9 the shape spans 1 to 8 both ways, which leaves a rim of one pixel for the outline.
  const QRectF r(1, 1, kMarkerSize - 2, kMarkerSize - 2);
  if (look.marker == 0) {
    p.drawEllipse(r);
  } else if (look.marker == 1) {
    // Moved in by half a pixel the edges lie at 1.5 and 7.5, so the one-pixel pen covers whole
    // pixels and stays sharp under antialiasing.
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
  } else {
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.drawPath(path);
  }
  return image;
}

// Padded to two digits: hour 5 reads "Час 05".
QString XText(int x, ChartArchive a) {
  return (a == ChartArchive::Hourly ? kHourTip : kDayTip).arg(x, 2, 10, QLatin1Char('0'));
}

QString FlagsText(const ChartMark& m) {
  // A mark may have no labels when just unlabelled bits are set; it still needs a text for its
  // tooltip, its table row and its group in MarksText.
  if (m.flags.empty()) return kAbnormalUnlabelled;
  QStringList parts;
  for (const std::string& f : m.flags) parts << QString::fromStdString(f);
  return parts.join(QStringLiteral(", "));
}

// The y range of the drawn points, with a little room, in round numbers.
void FitValueAxis(QValueAxis* axis, const ChartPanel& panel) {
  // lo and hi start crossed over, so the first drawn point replaces both. The panel must have at
  // least one such point, or the range makes no sense.
  double lo = std::numeric_limits<double>::max();
  double hi = std::numeric_limits<double>::lowest();
  for (const ChartLine& line : panel.lines) {
    for (const ChartPoint& p : line.points) {
      if (!p.cell.drawn) continue;
      lo = std::min(lo, p.cell.value);
      hi = std::max(hi, p.cell.value);
    }
  }
  // Values from 40 to 90 get a pad of 4, so 36 to 94 before rounding. A flat line has no span and
  // takes a tenth of its value, but at least 1: a constant 50 gives 45 to 55, a constant 0 gives
  // -1 to 1.
  double pad = (hi - lo) * 0.08;
  if (pad <= 0) pad = std::max(std::abs(hi) * 0.1, 1.0);
  axis->setRange(lo - pad, hi + pad);
  // This may move both ends and change the tick count, so labels are to be formatted and measured
  // after it.
  axis->applyNiceNumbers();
}

// Name of the chart property through which OneChart hands the label width to AlignStackedCharts.
constexpr const char* kLabelWidth = "labelWidth";
constexpr int kChartMargin = 4;
constexpr int kLegendWidth = 64;

// The y labels with the decimals their tick step needs, and the width the
// widest of them takes.
int FormatValueLabels(QValueAxis* axis) {
  // At least two ticks, so that the division below has no zero divisor.
  const int ticks = std::max(axis->tickCount(), 2);
  const double step = (axis->max() - axis->min()) / (ticks - 1);
  int decimals = 0;
  // Looks for the fewest decimals, up to 4, that make the step whole. A step of 2.5 is half off at
  // 0 decimals and becomes 25 at 1, so it stops there; 0.25 needs 2. The tolerance absorbs binary
  // rounding.
  while (decimals < 4 && std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  // arg replaces just the %1: with decimals 1 the result is "%.1f".
  axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
  const QFontMetrics metrics(axis->labelsFont());
  int width = 0;
  // The tick texts are written out with the default locale, which OneChart also gives the chart,
  // so the measured width includes the same decimal mark.
  for (int k = 0; k < ticks; ++k)
    width = std::max(width, metrics.horizontalAdvance(QLocale().toString(axis->min() + k * step, 'f', decimals)));
  return width;
}

QChartView* OneChart(const ChartPanel& panel, const ArchiveChartData& d, QWidget* parent) {
  const PanelLook look = LookOf(panel.quantity);
  const QString unit = UnitOf(KindOf(panel.quantity), d);
  auto* chart = new QChart;
  chart->setTitle(look.title);
  QFont titleFont = chart->titleFont();
  titleFont.setBold(true);
  titleFont.setPointSize(10);
  chart->setTitleFont(titleFont);
  chart->setLocalizeNumbers(true);
  chart->setLocale(QLocale());
  chart->setMargins(QMargins(kChartMargin, 2, kChartMargin, 2));
  chart->setBackgroundRoundness(0);
  // One legend width for all: the plots of the stacked charts end alike.
  chart->legend()->setAlignment(Qt::AlignRight);
  chart->legend()->setMinimumWidth(kLegendWidth);
  chart->legend()->setMaximumWidth(kLegendWidth);
  chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);  // the line's own dash and marker
  // With animation a picture taken for PNG or PDF could catch the chart half drawn.
  chart->setAnimationOptions(QChart::NoAnimation);

  auto* xAxis = new QValueAxis;
  // Half a unit beyond both ends gives the first and last band their full width: hours 0 to 23
  // span -0.5 to 23.5.
  xAxis->setRange(d.firstX - 0.5, d.lastX + 0.5);
  // Dynamic ticks are counted from the anchor in steps of the interval and so fall on whole hours
  // or days. Ticks spread evenly over the range would start at the half.
  xAxis->setTickType(QValueAxis::TicksDynamic);
  xAxis->setTickAnchor(d.firstX);
  xAxis->setTickInterval(1);
  xAxis->setLabelFormat(QStringLiteral("%.0f"));
  xAxis->setTitleText(d.archive == ChartArchive::Hourly ? kHourAxis : kDayAxis);
  xAxis->setGridLineVisible(true);
  QFont tickFont = xAxis->labelsFont();
  tickFont.setPixelSize(d.lastX - d.firstX > 24 ? 10 : 11);  // 31 days fit under one plot
  xAxis->setLabelsFont(tickFont);
  auto* yAxis = new QValueAxis;
  FitValueAxis(yAxis, panel);
  // Has to follow FitValueAxis: the decimals and the width depend on the final range and tick
  // count.
  chart->setProperty(kLabelWidth, FormatValueLabels(yAxis));
  // The flow axis names its quantity as the legend does: M for mass, G for volume.
  const QString letter = panel.quantity == ChartQuantity::Flow && !d.volume ? QStringLiteral("M") : look.axisLetter;
  yAxis->setTitleText(letter + QStringLiteral(", ") + unit);
  // Both axes join the chart before any series does, because attachAxis works only for an axis and
  // a series that the chart already holds.
  chart->addAxis(xAxis, Qt::AlignBottom);
  chart->addAxis(yAxis, Qt::AlignLeft);

  // Bands of the abnormal hours or days, under the lines.
  const bool everywhere = EveryXMarked(d);
  if (everywhere) {
    xAxis->setGridLineColor(kGridThroughShading);
    yAxis->setGridLineColor(kGridThroughShading);
  }
  // Bands share one name, and just the first keeps its legend entry, so the legend shows the
  // shading once.
  bool firstBand = true;
  for (const ChartMark& m : d.marks) {
    // A band is the area between two flat lines of two points, from the bottom to the top of the y
    // axis. Hour 7 covers 6.5 to 7.5, so neighbouring bands touch. The y range must not change
    // after this, or the bands would no longer fill the height.
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    upper->append(m.x - 0.5, yAxis->max());
    upper->append(m.x + 0.5, yAxis->max());
    lower->append(m.x - 0.5, yAxis->min());
    lower->append(m.x + 0.5, yAxis->min());
    auto* band = new QAreaSeries(upper, lower);
    // As children of the band the two border lines are deleted together with it.
    upper->setParent(band);
    lower->setParent(band);
    band->setName(kAbnormalLegend);
    band->setPen(everywhere ? QPen(Qt::NoPen) : QPen(kAbnormalEdge, 1));
    band->setBrush(everywhere ? kAbnormalEverywhereFill : kAbnormalFill);
    const QString tip = XText(m.x, d.archive) + QStringLiteral(": ") + FlagsText(m);
    band->setProperty("flags", tip);
    // tip is captured by value because the handler runs long after this loop has ended.
    QObject::connect(band, &QAreaSeries::hovered, band, [tip](const QPointF&, bool state) {
      if (state) QToolTip::showText(QCursor::pos(), tip);
      else QToolTip::hideText();
    });
    chart->addSeries(band);
    band->attachAxis(xAxis);
    band->attachAxis(yAxis);
    // The legend has markers for a series once it is in the chart, so they are looked up after
    // addSeries.
    for (QLegendMarker* marker : chart->legend()->markers(band)) {
      marker->setVisible(firstBand);
      // The legend's square in the shading's own colour (from the series it would be the line's).
      marker->setShape(QLegend::MarkerShapeRectangle);
      marker->setBrush(band->brush());
      marker->setPen(QPen(kAbnormalEdge, 1));
    }
    firstBand = false;
  }

  // Each line in runs of drawn points: a failed value breaks it.
  for (std::size_t i = 0; i < panel.lines.size(); ++i) {
    const ChartLine& line = panel.lines[i];
    // The looks repeat after the third line, so a fourth would look like the first.
    const LineLook& lineLook = kLineLooks[i % std::size(kLineLooks)];
    QPen pen(lineLook.color, 2.2, lineLook.style, Qt::FlatCap, Qt::RoundJoin);
    const QImage marker = MarkerImage(lineLook);
    const QString name = CellLabel(line.cell, d.volume);
    bool inLegend = true;
    // The series that takes the next point, or null after a gap. If hour 5 fails, hours 0-4 and
    // 6-23 become two series with the same name and look, and the legend shows the first. Dropping
    // the pointer loses nothing, as the chart owns the series.
    QLineSeries* run = nullptr;
    for (const ChartPoint& p : line.points) {
      if (!p.cell.drawn) {
        run = nullptr;
        continue;
      }
      if (run == nullptr) {
        run = new QLineSeries;
        run->setName(name);
        run->setPen(pen);
        // A run of a single point has no segment to draw; its marker alone makes it visible.
        run->setPointsVisible(true);
        run->setLightMarker(marker);
        run->setMarkerSize(kMarkerSize);
        chart->addSeries(run);
        run->attachAxis(xAxis);
        run->attachAxis(yAxis);
        for (QLegendMarker* m : chart->legend()->markers(run)) m->setVisible(inLegend);
        inLegend = false;
        const ChartArchive archive = d.archive;
        // run is also the context object, so the connection ends with the series and the captured
        // pointer is not used after it.
        QObject::connect(run, &QLineSeries::hovered, run, [run, name, unit, archive](const QPointF& at, bool state) {
          if (!state) return QToolTip::hideText();
          const QStringList texts = run->property("texts").toStringList();
          const QList<QPointF> points = run->points();
          // The pointer may hover between two points, so the nearest by x is taken, the earlier
          // one on a tie.
          qsizetype best = 0;
          for (qsizetype k = 1; k < points.size(); ++k) {
            if (std::abs(points[k].x() - at.x()) < std::abs(points[best].x() - at.x())) best = k;
          }
          // Keeps the index inside the texts, also for a run that has none.
          if (best < texts.size())
            QToolTip::showText(QCursor::pos(), XText(int(points[best].x()), archive) + QStringLiteral(": ") + name +
                                                   QStringLiteral(" = ") + texts[best] + QLatin1Char(' ') + unit);
        });
      }
      // The point and its text are added together: the tooltip finds the text by the point's
      // index, so both lists must keep the same length and order.
      run->append(p.x, p.cell.value);
      QStringList texts = run->property("texts").toStringList();
      texts << QString::fromStdString(p.cell.text);
      run->setProperty("texts", texts);
    }
  }

  // The view takes ownership of the chart, and with it of the series and axes added above.
  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  view->setFrameShape(QFrame::NoFrame);
  view->setBackgroundBrush(Qt::white);
  view->setMinimumHeight(190);
  return view;
}

QWidget* AllFailedNote(const ChartPanel& panel, QWidget* parent) {
  auto* label = new QLabel(kAllFailedText.arg(LookOf(panel.quantity).title), parent);
  label->setObjectName(QStringLiteral("AllFailedLabel"));
  label->setAlignment(Qt::AlignCenter);
  label->setFrameShape(QFrame::StyledPanel);
  // The same minimum height as a chart has, so a failed panel keeps its place in the stack.
  label->setMinimumHeight(190);
  label->setStyleSheet(QStringLiteral("QLabel { background: white; color: #303030; font-size: 13px; }"));
  return label;
}

}  // namespace

QWidget* MonthTable(const ArchiveChartData& d, QWidget* parent) {
  // One row more than the cells: the last one holds the abnormal flags.
  auto* table = new QTableWidget(kChartCellCount + 1, 3, parent);
  table->setObjectName(QStringLiteral("MonthTable"));
  for (int c = 0; c < 3; ++c) table->setHorizontalHeaderItem(c, new QTableWidgetItem(kTableHeadings[c]));
  table->verticalHeader()->setVisible(false);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < kChartCellCount; ++r) {
    const ChartCell& cell = d.monthCells[static_cast<std::size_t>(r)];
    table->setItem(r, 0, new QTableWidgetItem(CellLabel(r, d.volume)));
    // A failed cell has a formatted text too, so drawn and not the text decides what is shown.
    auto* value = new QTableWidgetItem(cell.drawn ? QString::fromStdString(cell.text) : kFailedCell);
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(r, 1, value);
    table->setItem(r, 2, new QTableWidgetItem(UnitOf(kArchiveColumns[static_cast<std::size_t>(r)].unit, d)));
  }
  table->setItem(kChartCellCount, 0, new QTableWidgetItem(kAbnormalLegend));
  // ArchiveCharts adds at most one mark for the monthly record, so the first is all there is.
  table->setItem(kChartCellCount, 1,
                 new QTableWidgetItem(d.marks.empty() ? kNoAbnormal : FlagsText(d.marks.front())));
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // With the scroll bars off no row could be scrolled into view, so the table takes the size of
  // its contents.
  table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return table;
}

// Hours or days as "05, 07–09": runs of neighbours joined.
static QString RunsText(const std::vector<int>& xs) {
  // xs must rise without repeats, as ArchiveCharts adds its marks; otherwise neighbours are not
  // joined.
  QStringList parts;
  for (std::size_t i = 0; i < xs.size();) {
    // i is the start of a run and j its end. For 5, 7, 8, 9 the first pass has i = j = 0, the
    // second i = 1 and j = 3, and then i = 4 ends the loop.
    std::size_t j = i;
    while (j + 1 < xs.size() && xs[j + 1] == xs[j] + 1) ++j;
    QString part = QStringLiteral("%1").arg(xs[i], 2, 10, QLatin1Char('0'));
    if (j > i) part += QStringLiteral("–%1").arg(xs[j], 2, 10, QLatin1Char('0'));
    parts << part;
    i = j + 1;
  }
  return parts.join(QStringLiteral(", "));
}

// One line for print: each set of flags with the hours or days it marks.
QString MarksText(const ArchiveChartData& d) {
  // QMap sorts by its keys, so this list keeps the flag texts in the order of their first
  // appearance.
  QStringList order;
  QMap<QString, std::vector<int>> where;
  for (const ChartMark& m : d.marks) {
    // The whole text is the key: an hour with two flags forms a group apart from the hours that
    // have just one of them.
    const QString flags = FlagsText(m);
    if (!where.contains(flags)) order << flags;
    where[flags].push_back(m.x);
  }
  QStringList parts;
  const QString unit = d.archive == ChartArchive::Hourly ? kMarkHours : kMarkDays;
  for (const QString& flags : order) parts << flags + QStringLiteral(" — ") + unit + QLatin1Char(' ') + RunsText(where[flags]);
  return parts.isEmpty() ? QString() : kMarksLine.arg(parts.join(QStringLiteral("; ")));
}

QWidget* PanelWidget(const ChartPanel& panel, const ArchiveChartData& data, QWidget* parent) {
  // This test guarantees OneChart a drawn point to fit its y axis to.
  if (panel.AllFailed()) return AllFailedNote(panel, parent);
  return OneChart(panel, data, parent);
}

void AlignStackedCharts(const QList<QChartView*>& views) {
  int widest = 0;
  for (QChartView* v : views) widest = std::max(widest, v->chart()->property(kLabelWidth).toInt());
  for (QChartView* v : views) {
    // With label widths 18 and 30 the wider chart keeps the margin of 4 and the narrower gets 4 +
    // 30 - 18 = 16, so both plots start at the same x.
    const int left = kChartMargin + widest - v->chart()->property(kLabelWidth).toInt();
    v->chart()->setMargins(QMargins(left, 2, kChartMargin, 2));
  }
}

}  // namespace talvik
