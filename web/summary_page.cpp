/*
 * Lays out a month's summary: the month picker with its download links, the table made from the
 * CSV rows, then the report and the attention list in pre blocks, which keep their line breaks.
 */
#include "html.h"
#include "pages.h"

namespace talvik::web {

std::string SummaryPage(const Viewer& viewer, const SummaryPageData& d) {
  Html h;
  h << "<form method=\"get\" action=\"/summary\"><label>Месяц <input type=\"month\" name=\"month\" value=\"";
  h.Text(d.month) << "\"></label><button type=\"submit\">Показать</button> <a href=\"/download/summary/";
  // Here the month is part of a path, so it goes through Url and not Text.
  h.Url(d.month) << ".txt\">Текст (cp1251)</a> <a href=\"/download/summary/";
  h.Url(d.month) << ".csv\">CSV</a> <a href=\"/download/summary/";
  h.Url(d.month) << ".pdf\" id=\"pdf\">PDF</a></form>";
  // front() needs at least one row. That row is the heading, so the body below starts at row 1.
  if (!d.table.empty()) {
    h << "<div class=\"scroll\"><table id=\"summary\"><thead><tr>";
    for (const std::string& c : d.table.front()) {
      h << "<th>";
      h.Text(c) << "</th>";
    }
    h << "</tr></thead><tbody>";
    for (std::size_t r = 1; r < d.table.size(); ++r) {
      h << "<tr>";
      for (const std::string& c : d.table[r]) {
        h << "<td>";
        h.Text(c) << "</td>";
      }
      h << "</tr>";
    }
    h << "</tbody></table></div>";
  }
  h << "<h2>Отчет</h2><pre id=\"report\">";
  h.Text(d.reportText) << "</pre><h2>Требуют внимания</h2><pre id=\"attention\">";
  h.Text(d.attentionText) << "</pre>";
  return PageLayout(viewer, "Сводка за месяц " + d.month, h);
}

}  // namespace talvik::web
