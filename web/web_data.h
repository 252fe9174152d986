#pragma once
// What each page shows, gathered from the store through the same functions
// talvarc-cli history and summary call (store_queries, history_export,
// summary/stored), so a figure on the page is the report's figure.
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "pages.h"
#include "reading_store.h"
#include "store_queries.h"
#include "stored_month.h"

namespace talvik::web {

// The decimal separator of the reports' numbers, as talvarc-cli takes it.
char ReportSeparator();

struct Month {
  int year = 2000, month = 1;
  std::string Text() const;  // "YYYY-MM"
};
std::optional<Month> ParseMonth(const std::string& text);           // "YYYY-MM"
std::optional<PcDateTime> ParseDay(const std::string& text);        // "YYYY-MM-DD"

// The month as summary/stored gathers it for the fleet, the summary and the
// attention list, kept kMonthCacheS: 2,000 meters are not gathered again for
// every viewer and every click. A failed gathering is not kept.
inline constexpr std::int64_t kMonthCacheS = 60;
class MonthCache {
 public:
  const summary::StoredMonth& Get(ReadingStore& store, const Month& month, std::int64_t nowS);
  // When the month now kept was gathered (seconds since 1970), 0 if never.
  std::int64_t GatheredAt(const Month& month) const;

 private:
  struct Entry {
    summary::StoredMonth data;
    std::int64_t at = 0;
  };
  std::map<std::string, Entry> entries_;
};

template <class T>
struct Gathered {
  T data;
  QString error;  // the store's, empty on success
};

Gathered<std::vector<FleetRow>> GatherFleet(const summary::StoredMonth& gathered);
// The meters a request names: those of the serial, and of them the one of
// `node` when the request gives a node ("" names a meter read on site).
// Two nodes may hold one serial: a serial alone may name several meters.
Gathered<std::vector<StoredMeter>> MetersNamed(ReadingStore& store, const std::string& serial,
                                               const std::optional<std::string>& node);
// One meter of the store (with its id).
Gathered<MeterPageData> GatherMeter(ReadingStore& store, const StoredMeter& meter, const PcDateTime& day,
                                    const Month& month);
Gathered<SummaryPageData> GatherSummary(const summary::StoredMonth& gathered, const Month& month);
Gathered<std::vector<AttentionRow>> GatherAttention(const summary::StoredMonth& gathered, const Month& month);

// The rounds of the pollers, newest first (the nodes of those still
// running), and the nodes one can ask a poll for.
inline constexpr std::size_t kRoundsShown = 50;
Gathered<RoundsPageData> GatherRounds(ReadingStore& store);

// Downloads, made from the store as the CLI makes its files.
Gathered<std::string> HourlyCsv(ReadingStore& store, const StoredMeter& meter, const PcDateTime& day);
Gathered<std::string> DailyCsv(ReadingStore& store, const StoredMeter& meter, const Month& month);
Gathered<std::string> SummaryTextFile(const summary::StoredMonth& gathered, const Month& month);  // cp1251, CR LF, as svodka_*.txt
// The text file's pages as the report viewer makes its PDF (needs a QGuiApplication).
Gathered<std::string> SummaryPdfFile(const summary::StoredMonth& gathered, const Month& month);
Gathered<std::string> SummaryCsvFile(const summary::StoredMonth& gathered, const Month& month);

// JSON for the API: the meters; a meter's records of a period as
// talvarc-cli history --json gives them, one array.
Gathered<std::string> MetersJson(ReadingStore& store);
Gathered<std::string> HistoryJson(ReadingStore& store, const StoredMeter& meter, ArchiveKind kind,
                                  const std::string& period, QString* usage);

}  // namespace talvik::web
