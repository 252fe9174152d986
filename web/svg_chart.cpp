/*
 * Draws one chart as SVG text. ChartSvg first finds the range of the drawn values, then sets up px
 * and py, which turn an hour or day and a value into picture coordinates, and then writes shading,
 * axes, ticks, lines and legend in that order, so that later parts lie on top of earlier ones.
 */
#include "svg_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "html.h"

namespace talvik::web {

namespace {

// The plot is 720 - 56 - 12 = 652 wide and 240 - 28 - 28 = 184 high. The viewBox, the axes and the
// tick positions below repeat these sizes as literals and must change with them.
constexpr double kWidth = 720, kHeight = 240, kLeft = 56, kRight = 12, kTop = 28, kBottom = 28;
// The lines' colours, in the order of the lines.
constexpr const char* kColours[] = {"c0", "c1", "c2", "c3"};

std::string Fixed(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

Html ChartSvg(const SvgChart& chart) {
  double lo = INFINITY, hi = -INFINITY;
  for (const SvgLine& line : chart.lines)
    for (const SvgPoint& p : line.points)
      if (p.drawn && std::isfinite(p.value)) lo = std::min(lo, p.value), hi = std::max(hi, p.value);
  const bool any = lo <= hi;
  if (!any) lo = 0, hi = 1;
  // A flat line would make py divide by zero. With 5.0 throughout, the range becomes 4 to 6 and
  // the line runs at mid-height, y = 120.
  if (hi - lo < 1e-9) lo -= 1, hi += 1;
  const int span = std::max(1, chart.lastX - chart.firstX);
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  // One slot per hour or day, both ends included: 652 / 24 = 27.2 for hours 0 to 23. px points to
  // the middle of a slot, while the shading starts at its left edge.
  const double step = plotW / (span + 1);
  const auto px = [&](double x) { return kLeft + (x - chart.firstX + 0.5) * step; };
  const auto py = [&](double v) { return kTop + (hi - v) / (hi - lo) * plotH; };

  Html h;
  h << "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 720 240\" role=\"img\" aria-label=\"";
  h.Text(chart.title) << "\"><title>";
  h.Text(chart.title) << "</title>";
  for (const int x : chart.abnormal) {
    h << "<rect class=\"abnormal\" x=\"";
    h.Text(Fixed(kLeft + (x - chart.firstX) * step, 1)) << "\" y=\"";
    h.Text(Fixed(kTop, 1)) << "\" width=\"";
    h.Text(Fixed(step, 1)) << "\" height=\"";
    h.Text(Fixed(plotH, 1)) << "\"/>";
  }
  h << "<g class=\"axes\"><line x1=\"56\" y1=\"212\" x2=\"708\" y2=\"212\"/><line x1=\"56\" y1=\"28\" x2=\"56\" y2=\"212\"/></g>";
  for (int k = 0; k <= 4; ++k) {
    const double v = lo + (hi - lo) * k / 4;
    h << "<text class=\"tick\" x=\"50\" y=\"";
    h.Text(Fixed(py(v) + 4, 1)) << "\">";
    h.Text(Fixed(v, 2)) << "</text>";
  }
  // Hours are labelled 0, 3, ... 21; a 31-day month has a span of 30 and is labelled 1, 6, ... 31.
  for (int x = chart.firstX; x <= chart.lastX; x += (span > 24 ? 5 : 3)) {
    h << "<text class=\"xtick\" x=\"";
    h.Text(Fixed(px(x), 1)) << "\" y=\"228\">";
    h.Number(x) << "</text>";
  }
  std::size_t n = 0;
  for (const SvgLine& line : chart.lines) {
    const char* colour = kColours[n++ % std::size(kColours)];
    // A polyline per run of drawn points: a failed value leaves a gap.
    std::string run;
    int runPoints = 0;
    // Ends the current run. A single point would be invisible as a polyline, so it becomes a small
    // circle.
    const auto flush = [&] {
      if (runPoints > 1) {
        h << "<polyline class=\"";
        h.Text(colour) << "\" points=\"";
        h.Text(run) << "\"/>";
      } else if (runPoints == 1) {
        const auto comma = run.find(',');
        h << "<circle class=\"";
        h.Text(colour) << "\" r=\"2\" cx=\"";
        h.Text(run.substr(0, comma)) << "\" cy=\"";
        // Cuts off the trailing space too: in "69.6,120.0 " the comma is at 4 and the size is 11,
        // so 5 chars remain, "120.0".
        h.Text(run.substr(comma + 1, run.size() - comma - 2)) << "\"/>";
      }
      run.clear();
      runPoints = 0;
    };
    for (const SvgPoint& p : line.points) {
      if (!p.drawn || !std::isfinite(p.value)) {
        flush();
        continue;
      }
      run += Fixed(px(p.x), 1) + "," + Fixed(py(p.value), 1) + " ";
      ++runPoints;
    }
    flush();
    h << "<text class=\"legend ";
    h.Text(colour) << "\" x=\"";
    // n was already raised above, hence n - 1: the legends start at 56, 126, 196 and so on.
    h.Number(static_cast<long long>(kLeft + 70 * (n - 1))) << "\" y=\"18\">";
    h.Text(line.name) << "</text>";
  }
  if (!any) h << "<text class=\"nodata\" x=\"360\" y=\"120\">нет данных</text>";
  h << "</svg>";
  return h;
}

}  // namespace talvik::web
