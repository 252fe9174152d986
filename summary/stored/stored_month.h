#pragma once
// The month's summary of every meter the store knows: its figures gathered
// from the stored daily records and integrator snapshots (only values read
// after their day ended), its unit and decimals from its good
// identification, the period (the calendar month or up to its reporting
// day), the attention list of the month from the rules of month_rules, and the report and its CSV copy written into
// the report folder whole or not at all. talvarc-cli summary and the
// window's «Сводка за месяц…» both run it.
#include <QString>

#include <filesystem>
#include <string>
#include <vector>

#include "attention_list.h"
#include "month_summary.h"
#include "reading_store.h"

namespace talvik::summary {

struct StoredMonth {
  std::vector<MeterMonth> meters;
  std::vector<AttentionItem> attention;  // in the meters' order
  QString error;                         // the store's, empty on success
};

struct MonthOptions {
  int clockToleranceMin = kDefaultClockToleranceMin;
  bool reportingDay = false;  // each meter's period ends on its reporting day (parameter 3)
  int notReadDays = 3;        // a meter without a clean read for longer is listed
  PcDateTime now;             // when the summary is made
  char separator = ',';       // of the numbers in the attention texts
};

StoredMonth GatherMonth(ReadingStore& store, int year, int month, const MonthOptions& options);

// What was written: the report, the CSV copy when asked; on failure the
// reason (Russian). Each file is written whole or not at all: a report whose
// CSV copy then fails stays, complete, and the reason names the CSV.
struct WrittenSummary {
  std::filesystem::path text;
  std::filesystem::path csv;
  std::string lines;  // the report's lines, UTF-8, one '\n' after each
  QString error;
};

WrittenSummary WriteSummary(const std::filesystem::path& directory, int year, int month,
                            const std::vector<MeterMonth>& meters, bool withCsv, char separator);

// Whether any meter's figures are incomplete.
bool AnyIncomplete(const std::vector<MeterMonth>& meters);

}  // namespace talvik::summary
