#include "html.h"
#include "pages.h"

namespace talvik::web {

namespace {

void Table(Html& h, const char* id, const ArchiveTable& table, const char* firstHeading) {
  h << "<div class=\"scroll\"><table class=\"archive\" id=\"";
  h.Text(id) << "\"><thead><tr><th>";
  h.Text(firstHeading) << "</th>";
  for (const std::string& c : table.columns) {
    h << "<th>";
    h.Text(c) << "</th>";
  }
  h << "<th>НС</th></tr></thead><tbody>";
  for (const ArchiveTable::Row& r : table.rows) {
    h << "<tr";
    if (!r.abnormal.empty()) h << " class=\"abnormal\"";
    if (!r.stored) h << " class=\"gap\"";
    h << "><th>";
    h.Text(r.label) << "</th>";
    if (!r.stored) {
      h << "<td colspan=\"";
      h.Number(static_cast<long long>(table.columns.size()) + 1) << "\">нет в базе</td></tr>";
      continue;
    }
    for (const std::string& cell : r.cells) {
      if (cell.empty()) {
        h << "<td class=\"failed\">-</td>";
      } else {
        h << "<td>";
        h.Text(cell) << "</td>";
      }
    }
    h << "<td class=\"flags\">";
    h.Text(r.abnormal) << "</td></tr>";
  }
  h << "</tbody></table></div>";
}

}  // namespace

std::string MeterPage(const Viewer& viewer, const MeterPageData& d) {
  Html h;
  h << "<p class=\"node\">Узел учета: <span id=\"node\">";
  h.Text(d.node.empty() ? "-" : d.node) << "</span></p>";

  h << "<h2>Идентификация</h2>";
  if (d.identification.empty()) {
    h << "<p>Идентификация прибора в базе не записана.</p>";
  } else {
    h << "<table class=\"params\" id=\"identification\">";
    for (const auto& [name, value] : d.identification) {
      h << "<tr><th>";
      h.Text(name) << "</th><td>";
      h.Text(value) << "</td></tr>";
    }
    h << "</table>";
  }

  h << "<h2>Часы прибора</h2>";
  if (!d.clockKnown) {
    h << "<p>Часы прибора в базе не записаны.</p>";
  } else {
    h << "<table class=\"params\" id=\"clock\"><tr><th>Часы прибора</th><td>";
    h.Text(d.meterClock) << "</td></tr><tr><th>Время ПК при чтении</th><td>";
    h.Text(d.pcClock) << "</td></tr><tr><th>Расхождение</th><td>";
    h.Text(d.offset) << "</td></tr></table>";
  }

  h << "<h2>Текущие значения</h2>";
  if (d.currentAt.empty()) {
    h << "<p>Текущие значения прибора в базе не записаны.</p>";
  } else {
    h << "<p>Чтение от ";
    h.Text(d.currentAt) << "</p><table class=\"params\" id=\"current\"><thead><tr><th>Величина</th><th>Значение</th>"
                           "<th>Ед.</th></tr></thead><tbody>";
    for (const MeterPageData::Value& v : d.current) {
      h << "<tr><th>";
      h.Text(v.name) << "</th><td>";
      h.Text(v.value) << "</td><td>";
      h.Text(v.unit) << "</td></tr>";
    }
    h << "</tbody></table>";
  }

  h << "<h2>Часовой архив за сутки</h2><form method=\"get\" action=\"/meter/";
  h.Url(d.serial) << "\"><label>Сутки <input type=\"date\" name=\"day\" value=\"";
  h.Text(d.day) << "\"></label><input type=\"hidden\" name=\"month\" value=\"";
  h.Text(d.month) << "\"><button type=\"submit\">Показать</button> <a href=\"/download/hourly/";
  h.Url(d.serial) << "/";
  h.Url(d.day) << ".csv\">CSV</a></form>";
  for (const SvgChart& c : d.hourlyCharts) h.Append(ChartSvg(c));
  Table(h, "hourly", d.hourly, "Час");

  h << "<h2>Суточный архив за месяц</h2><form method=\"get\" action=\"/meter/";
  h.Url(d.serial) << "\"><input type=\"hidden\" name=\"day\" value=\"";
  h.Text(d.day) << "\"><label>Месяц <input type=\"month\" name=\"month\" value=\"";
  h.Text(d.month) << "\"></label><button type=\"submit\">Показать</button> <a href=\"/download/daily/";
  h.Url(d.serial) << "/";
  h.Url(d.month) << ".csv\">CSV</a></form>";
  for (const SvgChart& c : d.dailyCharts) h.Append(ChartSvg(c));
  Table(h, "daily", d.daily, "Сутки");

  h << "<h2>Журнал заданий</h2><table id=\"jobs\"><thead><tr><th>Задание</th><th>Начало</th><th>Конец</th>"
       "<th>Линия</th><th>Дата</th><th>Сбоев</th></tr></thead><tbody>";
  for (const MeterPageData::Job& j : d.jobs) {
    h << "<tr><td>";
    h.Text(j.kind) << "</td><td>";
    h.Text(j.started) << "</td><td>";
    h.Text(j.ended) << "</td><td>";
    h.Text(j.line) << "</td><td>";
    h.Text(j.picked) << "</td><td>";
    h.Number(j.failures) << "</td></tr>";
  }
  h << "</tbody></table>";
  return PageLayout(viewer, "Прибор " + d.serial, h);
}

}  // namespace talvik::web
