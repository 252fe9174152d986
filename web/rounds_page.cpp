/*
 * Builds the page of polling rounds: an optional notice, the form that asks for a poll of one
 * node, and the table of rounds with their progress. RoundsPage writes fixed markup with << and
 * passes the stored texts through Text, so a node's name cannot turn into markup. Counts fills in
 * five cells of a round's row, and PageLayout wraps the finished body. Nothing is fetched or
 * sorted here, so rounds and nodes appear in the order given.
 */
#include "html.h"
#include "pages.h"

namespace talvik::web {

namespace {

const char kHowAsked[] =
    "«Опросить сейчас» ставит один узел в очередь опроса: обход из этого узла с заданиями последнего обхода. "
    "Его возьмет следующий опрос talvarc-cli poll с этими заданиями (по таймеру или запущенный вручную) раньше "
    "узлов своего обхода; сам веб-сервер узлы не опрашивает.";

// Five cells, whose order must match the headings from "Узлов" to "Ждут" in RoundsPage.
void Counts(Html& h, const RoundRow& r) {
  h << "<td>";
  h.Number(r.total) << "</td><td class=\"done\">";
  h.Number(r.done) << "</td><td class=\"failed-nodes\">";
  h.Number(r.failed) << "</td><td>";
  h.Number(r.leased) << "</td><td>";
  h.Number(r.pending) << "</td>";
}

}  // namespace

std::string RoundsPage(const Viewer& viewer, const RoundsPageData& d) {
  Html h;
  if (!d.notice.empty()) {
    h << "<p class=\"notice\" id=\"notice\">";
    h.Text(d.notice) << "</p>";
  }
  h << "<h2>Опросить сейчас</h2><p>";
  h.Text(kHowAsked) << "</p>";
  // Roles are ordered, so Operator (2) and Admin (3) get the form, and Viewer (1) gets a sentence
  // instead.
  if (viewer.role >= Role::Operator) {
    h << "<form method=\"post\" action=\"/rounds/poll\" id=\"ask\"><input type=\"hidden\" name=\"csrf\" value=\"";
    h.Text(viewer.csrf) << "\"><label>Узел учета <select name=\"node\" id=\"ask-node\">";
    for (const std::string& node : d.nodes) {
      h << "<option value=\"";
      h.Text(node) << "\">";
      h.Text(node) << "</option>";
    }
    h << "</select></label> <button type=\"submit\" id=\"ask-now\">Опросить сейчас</button></form>";
  } else {
    h << "<p>Заказать опрос может оператор или администратор.</p>";
  }

  h << "<h2>Обходы</h2>";
  if (d.rounds.empty()) {
    h << "<p>Обходов в базе нет.</p>";
  } else {
    h << "<div class=\"scroll\"><table id=\"rounds\"><thead><tr><th>Обход</th><th>Задания</th><th>Начат</th><th>Закончен</th><th>Ход</th>"
         "<th>Узлов</th><th>Опрошено</th><th>Не опрошено</th><th>Опрашиваются</th><th>Ждут</th><th>Опросы</th>"
         "</tr></thead><tbody>";
    for (const RoundRow& r : d.rounds) {
      h << "<tr";
      if (r.ended.empty()) h << " class=\"running\"";
      h << "><td class=\"name\">";
      h.Text(r.name) << "</td><td class=\"jobs\">";
      h.Text(r.jobs) << "</td><td>";
      h.Text(r.created) << "</td><td>";
      h.Text(r.ended.empty() ? "идет" : r.ended) << "</td><td><progress max=\"";
      h.Number(r.total) << "\" value=\"";
      h.Number(r.done + r.failed) << "\"></progress> ";
      // Failed nodes count as finished: 4 done and 1 failed of 7 give 500 / 7 = 71. The division
      // drops the fraction, so 199 of 200 shows 99. A round without nodes shows 100 instead of
      // dividing by zero, and 100LL keeps the product from overflowing an int.
      h.Number(r.total == 0 ? 100 : (r.done + r.failed) * 100LL / r.total) << " %</td>";
      Counts(h, r);
      h << "<td class=\"hosts\">";
      h.Text(r.hosts) << "</td></tr>";
      // The nodes take a second table row, whose colspan must equal the 11 headings above; a new
      // column changes both.
      if (!r.nodes.empty()) {
        h << "<tr class=\"nodes\"><td colspan=\"11\"><details><summary>Узлы обхода</summary><table><thead><tr>"
             "<th>Узел учета</th><th>Состояние</th><th>Попыток</th><th>Сбоев</th><th>Опрос</th><th>Последняя ошибка</th>"
             "</tr></thead><tbody>";
        for (const RoundRow::Node& n : r.nodes) {
          h << "<tr><td class=\"node\">";
          h.Text(n.name) << "</td><td>";
          h.Text(n.state) << "</td><td>";
          h.Number(n.tries) << "</td><td>";
          h.Number(n.failures) << "</td><td>";
          h.Text(n.host) << "</td><td class=\"node\">";
          h.Text(n.lastError) << "</td></tr>";
        }
        h << "</tbody></table></details></td></tr>";
      }
    }
    h << "</tbody></table></div>";
  }
  return PageLayout(viewer, "Обходы и опрос", h);
}

}  // namespace talvik::web
