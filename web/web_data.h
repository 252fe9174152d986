#pragma once
// What each page shows, gathered from the store through the same functions
// talvarc-cli history and summary call (store_queries, history_export,
// summary/stored), so a figure on the page is the report's figure.
#include <QString>

#include <optional>
#include <string>

#include "pages.h"
#include "reading_store.h"

namespace talvik::web {

// The decimal separator of the reports' numbers, as talvarc-cli takes it.
char ReportSeparator();

struct Month {
  int year = 2000, month = 1;
  std::string Text() const;  // "YYYY-MM"
};
std::optional<Month> ParseMonth(const std::string& text);           // "YYYY-MM"
std::optional<PcDateTime> ParseDay(const std::string& text);        // "YYYY-MM-DD"

template <class T>
struct Gathered {
  T data;
  QString error;  // the store's, empty on success
};

Gathered<std::vector<FleetRow>> GatherFleet(ReadingStore& store, const Month& month);
// Nothing in data.serial when the store knows no such meter.
Gathered<MeterPageData> GatherMeter(ReadingStore& store, const std::string& serial, const PcDateTime& day,
                                    const Month& month);
Gathered<SummaryPageData> GatherSummary(ReadingStore& store, const Month& month);
Gathered<std::vector<AttentionRow>> GatherAttention(ReadingStore& store, const Month& month);

// Whether the store knows the meter.
bool KnownMeter(ReadingStore& store, const std::string& serial, QString* error);

// Downloads, made from the store as the CLI makes its files.
Gathered<std::string> HourlyCsv(ReadingStore& store, const std::string& serial, const PcDateTime& day);
Gathered<std::string> DailyCsv(ReadingStore& store, const std::string& serial, const Month& month);
Gathered<std::string> SummaryTextFile(ReadingStore& store, const Month& month);  // cp1251, CR LF, as svodka_*.txt
Gathered<std::string> SummaryCsvFile(ReadingStore& store, const Month& month);

// JSON for the API: the meters; a meter's records of a period as
// talvarc-cli history --json gives them, one array.
Gathered<std::string> MetersJson(ReadingStore& store);
Gathered<std::string> HistoryJson(ReadingStore& store, const std::string& serial, ArchiveKind kind,
                                  const std::string& period, QString* usage);

}  // namespace talvik::web
