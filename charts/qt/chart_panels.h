#pragma once
// The pieces the chart window stacks: one chart per panel (or the note that
// all its values failed), the monthly table, and the line that lists the
// abnormal hours or days with their flags.
#include <QList>
#include <QString>

#include "chart_series.h"

class QChartView;
class QWidget;

namespace talvik {

// Three lines at most, told apart by colour, dash and marker; the abnormal
// hours or days shaded, their flags in the tooltip.
QWidget* PanelWidget(const ChartPanel& panel, const ArchiveChartData& data, QWidget* parent);
QWidget* MonthTable(const ArchiveChartData& data, QWidget* parent);
// Empty when nothing is marked.
QString MarksText(const ArchiveChartData& data);
// Stacked charts are read against one hour or day axis: the narrower y
// labels get the difference as margin, so that the plots align.
void AlignStackedCharts(const QList<QChartView*>& views);

}  // namespace talvik
