#pragma once
// The pages as HTML, from plain data the routes gathered: Russian, readable
// without JavaScript, no file from outside the server. Every text goes
// through Html (html.h). No store, no request here.
#include <string>
#include <utility>
#include <vector>

#include "html.h"
#include "svg_chart.h"
#include "roles.h"

namespace talvik::web {

// Who looks, for the menu and the forms.
struct Viewer {
  std::string login;
  Role role = Role::Viewer;
  std::string csrf;
};

// The whole page around a body written with Html.
std::string PageLayout(const Viewer& viewer, const std::string& title, const Html& body);

// The login form; message (may be empty) above it.
std::string LoginPage(const std::string& csrf, const std::string& login, const std::string& message);

// A short page for an error (403, 404, a store that did not open).
std::string MessagePage(const Viewer* viewer, const std::string& title, const std::string& message);

struct FleetRow {
  std::string node, serial, lastRead;
  int missingDays = 0;
  bool complete = false;
  std::vector<std::string> attention;  // the items' texts
};
// asOf: when the month's figures were gathered ("hh:mm:ss").
std::string FleetPage(const Viewer& viewer, const std::string& month, const std::string& asOf, const std::string& filter,
                      const std::string& sort, const std::vector<FleetRow>& rows);

struct ArchiveTable {
  std::vector<std::string> columns;  // with units
  struct Row {
    std::string label;
    bool stored = false;
    std::vector<std::string> cells;  // empty cell: failed
    std::string abnormal;            // the flags' text, empty when none
  };
  std::vector<Row> rows;
};

struct MeterPageData {
  std::string serial, node;
  std::vector<std::pair<std::string, std::string>> identification;  // name, value ("-" failed)
  bool clockKnown = false;
  std::string meterClock, pcClock, offset;
  struct Value {
    std::string name, value, unit;  // value "-" when its exchange failed
  };
  std::vector<Value> current;  // the last current-values job's values and counters
  std::string currentAt;       // when that job ended, empty when none is stored
  struct Job {
    std::string kind, started, ended, line, picked;
    int failures = 0;
  };
  std::vector<Job> jobs;   // newest first
  std::string day, month;  // the picked day and month
  ArchiveTable hourly, daily;
  std::vector<SvgChart> hourlyCharts, dailyCharts;
};
std::string MeterPage(const Viewer& viewer, const MeterPageData& data);
// A serial that several meters show (at several nodes): a link to each.
std::string MeterChoicePage(const Viewer& viewer, const std::string& serial, const std::vector<std::string>& nodes,
                            const std::string& day, const std::string& month);

struct SummaryPageData {
  std::string month;                           // "YYYY-MM"
  std::string reportText;                      // the report's lines as talvarc-cli summary prints them
  std::vector<std::vector<std::string>> table; // the CSV copy's rows and cells (heading first)
  std::string attentionText;
};
std::string SummaryPage(const Viewer& viewer, const SummaryPageData& data);

struct AttentionRow {
  std::string key, node, serial, kind, what, since;
  bool acknowledged = false;
  std::string by, at, comment;
};
std::string AttentionPage(const Viewer& viewer, const std::string& month, const std::vector<AttentionRow>& rows);

struct RoundRow {
  std::string name, jobs, created, ended;  // ended empty while it runs
  int total = 0, done = 0, failed = 0, leased = 0, pending = 0;
  std::string hosts;  // the pollers holding its nodes now, with how many
  struct Node {
    std::string name, state, host, lastError;  // state as the page names it
    int tries = 0, failures = 0;
  };
  std::vector<Node> nodes;  // of a round still running only
};
struct RoundsPageData {
  std::vector<RoundRow> rounds;    // newest first
  std::vector<std::string> nodes;  // the nodes one can ask a poll for
  std::string notice;              // what became of a poll just asked for, or empty
};
std::string RoundsPage(const Viewer& viewer, const RoundsPageData& data);

}  // namespace talvik::web
