/*
 * Writes the fleet list: a filter form, a count of the rows and a table with one row per meter,
 * then hands the result to PageLayout for the frame. Nothing is sorted or filtered here: rows
 * appear in the order given, and the month, filter and sort only travel back into the form and
 * links, so that the next request repeats them.
 */
#include <array>

#include "html.h"
#include "pages.h"

namespace talvik::web {

namespace {

struct SortColumn {
  // Becomes the sort= value of the header link. The heading beside it is Markup, so it has to be a
  // literal.
  const char* key;
  Markup heading;
};
// The columns one can sort by, in the table's order.
constexpr std::array<SortColumn, 3> kSortColumns{{{"node", "Узел учета"}, {"serial", "Зав. номер"}, {"last", "Последнее чтение"}}};

// Both values are percent-encoded: a filter "a&b" becomes a%26b and does not start another
// parameter.
void MonthQuery(Html& h, const std::string& month, const std::string& filter) {
  h << "month=";
  h.Url(month) << "&amp;q=";
  h.Url(filter);
}

}  // namespace

std::string FleetPage(const Viewer& viewer, const std::string& month, const std::string& asOf, const std::string& filter,
                      const std::string& sort, const std::vector<FleetRow>& rows) {
  Html h;
  h << "<form class=\"filter\" method=\"get\" action=\"/\"><label>Месяц <input type=\"month\" name=\"month\" value=\"";
  h.Text(month) << "\"></label> <label>Найти <input type=\"search\" name=\"q\" id=\"filter\" data-table=\"fleet\" value=\"";
  h.Text(filter) << "\" placeholder=\"узел или номер\"></label> <input type=\"hidden\" name=\"sort\" value=\"";
  h.Text(sort) << "\"><button type=\"submit\">Показать</button></form>";
  h << "<p class=\"count\">Приборов: <span id=\"count\">";
  h.Number(static_cast<long long>(rows.size())) << "</span>. Данные за ";
  h.Text(month) << " на ";
  h.Text(asOf) << " (обновляются раз в минуту): последнее полное чтение, дни без полной суточной записи, что требует "
                  "внимания.</p>";
  h << "<table id=\"fleet\" class=\"sortable\"><thead><tr>";
  for (const SortColumn& c : kSortColumns) {
    h << "<th><a href=\"/?sort=";
    h.Url(c.key) << "&amp;";
    MonthQuery(h, month, filter);
    h << "\">" << c.heading << "</a></th>";
  }
  h << "<th>Дней без записи</th><th>Требует внимания</th></tr></thead><tbody>";
  for (const FleetRow& r : rows) {
    h << "<tr";
    if (!r.attention.empty()) h << " class=\"attention\"";
    h << "><td class=\"node\">";
    // An empty node shows as "-", while the link below still carries the empty value itself.
    h.Text(r.node.empty() ? "-" : r.node) << "</td><td class=\"serial\"><a href=\"/meter/";
    h.Url(r.serial) << "?node=";
    h.Url(r.node) << "&amp;month=";
    h.Url(month) << "\">";
    h.Text(r.serial) << "</a></td><td class=\"last\">";
    h.Text(r.lastRead.empty() ? "нет" : r.lastRead) << "</td><td class=\"missing\">";
    h.Number(r.missingDays) << "</td><td class=\"marks\">";
    for (const std::string& what : r.attention) {
      h << "<span class=\"mark\">";
      h.Text(what) << "</span> ";
    }
    h << "</td></tr>";
  }
  h << "</tbody></table>";
  return PageLayout(viewer, "Парк приборов", h);
}

}  // namespace talvik::web
