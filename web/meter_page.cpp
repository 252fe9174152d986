/*
 * Writes the page of one meter and the page that asks which meter is meant when a serial occurs at
 * several nodes. MeterPage puts its sections in a fixed order and says in a sentence when
 * identification, clock or current values are absent. Both archives go through ArchiveBlock, which
 * takes its wording and names from a constant and its data from MeterPageData, and ends with
 * Table. Both pages get their frame from PageLayout.
 */
#include <string_view>

#include "html.h"
#include "pages.h"

namespace talvik::web {

namespace {

// Stands for an empty node in the list of choices; the meter's own page shows "-" there.
const char kOnSite[] = "прочитан на месте (без узла)";

// Each row is a label, the cells in the order of table.columns and a last column for the flags.
// The cells are written as they come, so a stored row needs as many as there are columns.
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
      // The label has its own cell, so the notice spans the data columns and the flags column: 6
      // columns give a colspan of 7.
      h.Number(static_cast<long long>(table.columns.size()) + 1) << "\">нет в базе</td></tr>";
      continue;
    }
    for (const std::string& cell : r.cells) {
      // The row is stored but this value is not there: a dash in its own class, distinct from the
      // notice for a row missing altogether.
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

// The meter's node goes with every form: the serial alone may be two meters'.
void NodeField(Html& h, const std::string& node) {
  h << "<input type=\"hidden\" name=\"node\" value=\"";
  h.Text(node) << "\">";
}

// One archive's part of the page: its period picker (the other period kept
// hidden, so a change of one keeps the other), its CSV, its charts, its table.
struct ArchiveBlockText {
  const char* heading;
  // Serves twice: as the table's id and as the archive's segment in the /download/ path.
  const char* tableId;
  const char* firstHeading;
  const char* pickerLabel;
  // The HTML input type: "date" sends 2024-05-03, "month" sends 2024-05.
  const char* pickerType;
  const char* pickerName;  // "day" or "month"
};

// Filled by position, and all fields have the same type, so a swapped pair would still compile.
const ArchiveBlockText kHourlyBlock{"Часовой архив за сутки", "hourly", "Час", "Сутки", "date", "day"};
const ArchiveBlockText kDailyBlock{"Суточный архив за месяц", "daily", "Сутки", "Месяц", "month", "month"};

void ArchiveBlock(Html& h, const MeterPageData& d, const ArchiveBlockText& t, const std::vector<SvgChart>& charts,
                  const ArchiveTable& table) {
  // The string_view makes this a comparison of characters; == on two plain pointers would compare
  // addresses.
  const bool byDay = std::string_view(t.pickerName) == "day";
  const std::string& picked = byDay ? d.day : d.month;
  h << "<h2>";
  h.Text(t.heading) << "</h2><form method=\"get\" action=\"/meter/";
  h.Url(d.serial) << "\">";
  NodeField(h, d.node);
  h << "<input type=\"hidden\" name=\"";
  h.Text(byDay ? "month" : "day") << "\" value=\"";
  h.Text(byDay ? d.month : d.day) << "\"><label>";
  h.Text(t.pickerLabel) << " <input type=\"";
  h.Text(t.pickerType) << "\" name=\"";
  h.Text(t.pickerName) << "\" value=\"";
  h.Text(picked) << "\"></label><button type=\"submit\">Показать</button> <a href=\"/download/";
  // For the serial 123 and the day 2024-05-03 the hourly block links to
  // /download/hourly/123/2024-05-03.csv, with the node in the query.
  h.Url(t.tableId) << "/";
  h.Url(d.serial) << "/";
  h.Url(picked) << ".csv?node=";
  h.Url(d.node) << "\">CSV</a></form>";
  // A chart is already Html and is appended as it stands; Text() would show its tags as
  // characters. Without charts the table follows the form directly.
  for (const SvgChart& c : charts) h.Append(ChartSvg(c));
  Table(h, t.tableId, table, t.firstHeading);
}

}  // namespace

std::string MeterChoicePage(const Viewer& viewer, const std::string& serial, const std::vector<std::string>& nodes,
                            const std::string& day, const std::string& month) {
  Html h;
  h << "<p>Заводской номер ";
  h.Text(serial) << " есть у нескольких приборов в базе показаний, на разных узлах учета. Выберите прибор:</p>"
                    "<ul id=\"meters\">";
  // Every link repeats the day and month, so the periods asked for survive the choice. An empty
  // node still gets its "node=" parameter, and only its label is replaced.
  for (const std::string& node : nodes) {
    h << "<li><a href=\"/meter/";
    h.Url(serial) << "?node=";
    h.Url(node) << "&amp;day=";
    h.Url(day) << "&amp;month=";
    h.Url(month) << "\">";
    h.Text(node.empty() ? kOnSite : node) << "</a></li>";
  }
  h << "</ul>";
  return PageLayout(viewer, "Прибор " + serial, h);
}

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
  // The time of reading decides, not the list: values without a time are not shown, and a time
  // without values gives an empty table.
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

  // The block constant and the data have to belong together: it decides whether the day or the
  // month is picked and which archive the CSV link names.
  ArchiveBlock(h, d, kHourlyBlock, d.hourlyCharts, d.hourly);
  ArchiveBlock(h, d, kDailyBlock, d.dailyCharts, d.daily);

  // Unlike the sections above, this table is written even without jobs, as headings alone.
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
