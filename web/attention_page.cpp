/*
 * Builds the page of one month's attention items: a month picker, the open items, then the
 * acknowledged ones. AttentionPage passes the same rows to Items twice, and each call skips the
 * rows whose flag differs from its own, so a row lands in exactly one table. Row values go through
 * Text or Url and fixed markup through the stream operator; keep to that when adding a column.
 */
#include "html.h"
#include "pages.h"

namespace talvik::web {

namespace {

void Items(Html& h, const Viewer& viewer, const std::string& month, const std::vector<AttentionRow>& rows,
           bool acknowledged) {
  h << "<table class=\"attention\" id=\"";
  h.Text(acknowledged ? "acknowledged" : "open") << "\"><thead><tr><th>Узел учета</th><th>Зав. номер</th>"
                                                    "<th>Что</th><th>С</th><th>";
  // The heading uses the same role test as the cells below: a viewer under Operator gets an empty
  // heading and empty cells in the open table.
  h.Text(acknowledged ? "Подтвердил" : (viewer.role >= Role::Operator ? "Подтвердить" : "")) << "</th></tr></thead><tbody>";
  for (const AttentionRow& r : rows) {
    if (r.acknowledged != acknowledged) continue;
    h << "<tr><td>";
    h.Text(r.node.empty() ? "-" : r.node) << "</td><td><a href=\"/meter/";
    // The node parameter is written even when the node is empty.
    h.Url(r.serial) << "?node=";
    h.Url(r.node) << "&amp;month=";
    h.Url(month) << "\">";
    h.Text(r.serial) << "</a></td><td>";
    h.Text(r.what) << "</td><td>";
    h.Text(r.since) << "</td><td>";
    if (acknowledged) {
      h.Text(r.by) << ", ";
      h.Text(r.at) << ": ";
      h.Text(r.comment);
    } else if (viewer.role >= Role::Operator) {
      h << "<form method=\"post\" action=\"/attention/acknowledge\"><input type=\"hidden\" name=\"csrf\" value=\"";
      h.Text(viewer.csrf) << "\"><input type=\"hidden\" name=\"key\" value=\"";
      // The key tells the handler which item the comment belongs to.
      h.Text(r.key) << "\"><input name=\"comment\" placeholder=\"комментарий\" maxlength=\"500\">"
                       "<button type=\"submit\">Подтвердить</button></form>";
    }
    h << "</td></tr>";
  }
  h << "</tbody></table>";
}

}  // namespace

std::string AttentionPage(const Viewer& viewer, const std::string& month, const std::vector<AttentionRow>& rows) {
  Html h;
  h << "<form method=\"get\" action=\"/attention\"><label>Месяц <input type=\"month\" name=\"month\" value=\"";
  h.Text(month) << "\"></label><button type=\"submit\">Показать</button></form><h2>Не подтверждены</h2>";
  Items(h, viewer, month, rows, false);
  h << "<h2>Подтверждены</h2>";
  Items(h, viewer, month, rows, true);
  return PageLayout(viewer, "Требуют внимания за " + month, h);
}

}  // namespace talvik::web
