#pragma once
// An archive chart as inline SVG: one panel, its lines over hours or days,
// gaps where a value failed, the abnormal hours or days shaded as the
// window's charts shade them. Written through Html, so every text is escaped.
#include <string>
#include <vector>

namespace talvik::web {

struct SvgPoint {
  int x = 0;
  double value = 0.0;
  bool drawn = false;
};

struct SvgLine {
  std::string name;  // "T1", "M1", ...
  std::vector<SvgPoint> points;
};

struct SvgChart {
  std::string title;  // "Температуры, °C"
  int firstX = 0, lastX = 23;
  std::vector<SvgLine> lines;
  std::vector<int> abnormal;  // x of the shaded hours or days
};

class Html;
Html ChartSvg(const SvgChart& chart);

}  // namespace talvik::web
