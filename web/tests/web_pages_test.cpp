// The page writer and the charts: what a store or a request can put on a
// page comes out as text, and a chart draws gaps and shaded hours.
#include <gtest/gtest.h>

#include "html.h"
#include "pages.h"
#include "svg_chart.h"

namespace talvik::web {
namespace {

TEST(WebHtmlTest, EveryTextIsEscapedAndBrokenUtf8Replaced) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\" onmouseover='x' a=&", "&quot; onmouseover=&#39;x&#39; a=&amp;"},
      {"Котельная №3", "Котельная №3"},
      {std::string("a\xFF") + "b", "a\xEF\xBF\xBD" "b"},        // a stray byte
      {std::string("\xD0"), "\xEF\xBF\xBD"},                      // a cut sequence
      {std::string("\xC0\xBC"), "\xEF\xBF\xBD\xEF\xBF\xBD"},      // an overlong '<'
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
  // A path segment: a slash, a dot-dot and a quote cannot leave it.
  EXPECT_EQ(PercentEncode("../a b/\"<"), "..%2Fa%20b%2F%22%3C");
}

TEST(WebHtmlTest, ANodeNameOnTheFleetPageIsTextEverywhere) {
  const Viewer viewer{"anna\"><b>", Role::Operator, "tok"};
  FleetRow row{"<script>alert(1)</script>", "40\"123", "2011-03-02 10:00:00", 0, true, {"<img src=x onerror=alert(2)>"}};
  const std::string page = FleetPage(viewer, "2011-03", "10:00:00", "<q>", "", {row});
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  // The link names the meter by serial and node, both percent-encoded.
  EXPECT_NE(page.find("href=\"/meter/40%22123?node=%3Cscript%3Ealert%281%29%3C%2Fscript%3E&amp;month=2011-03\""),
            std::string::npos)
      << page;
  // The only scripts are our own file.
  EXPECT_EQ(page.find("<script"), page.find("<script src=\"/static/web.js\""));
}

TEST(WebChartTest, AFailedValueIsAGapAndAbnormalHoursAreShaded) {
  SvgChart chart;
  chart.title = "Температуры, °C <1>";
  chart.firstX = 0;
  chart.lastX = 23;
  SvgLine line{"T1", {}};
  for (int h = 0; h < 24; ++h) line.points.push_back({h, 68 + h / 4.0, h != 10});  // hour 10 failed
  chart.lines.push_back(line);
  chart.abnormal = {5, 17};
  const std::string svg = ChartSvg(chart).Str();
  // Two runs, 0..9 and 11..23: two polylines, no point for hour 10.
  std::size_t polylines = 0;
  for (std::size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) ++polylines;
  EXPECT_EQ(polylines, 2u) << svg;
  std::size_t shaded = 0;
  for (std::size_t at = svg.find("class=\"abnormal\""); at != std::string::npos; at = svg.find("class=\"abnormal\"", at + 1))
    ++shaded;
  EXPECT_EQ(shaded, 2u);
  // Hour 5 of 24 on a plot 652 wide: x = 56 + 5 * 652 / 24 = 191.8.
  EXPECT_NE(svg.find("<rect class=\"abnormal\" x=\"191.8\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("Температуры, °C &lt;1&gt;"), std::string::npos);
  EXPECT_EQ(svg.find("<1>"), std::string::npos);
}

}  // namespace
}  // namespace talvik::web
