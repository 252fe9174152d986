#pragma once
// Reading the store back: the meters it knows, and the records or snapshots
// of one meter, one kind and a period. For the history window, talvarc-cli
// history and the month's summaries.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <limits>
#include <string>
#include <vector>

#include "job_readings.h"
#include "meter_format.h"
#include "reading_store.h"

namespace talvik {

// A meter is its serial at its node: two meters showing the same serial
// (0 after a reset, or the same number at two nodes) are two meters.
struct StoredMeter {
  std::string serial;
  std::string node;  // the node its jobs came from, or empty (read on site)
  std::int64_t id = 0;  // the store's key; 0: not looked up
};

// One stored record as the history shows it.
struct HistoryRecord {
  ArchiveKind kind = ArchiveKind::Hourly;
  RecordStamp stamp;
  ArchiveRecord record;     // items and ok marks; failedExchanges of the kept read
  bool wordRead = false;    // the day record of the hourly job has no word
  std::string readAt;       // PC time of the read whose values are kept
  std::string failedAt;     // the last read that failed, or empty
  bool provisional = false;  // read before its period ended; a later read replaces it
};

struct HistorySnapshot {
  RecordStamp day;
  IntegratorSnapshot snapshot;
  std::string readAt;
  std::string failedAt;
  bool provisional = false;
};

// Whether records and snapshots read before their period ended are
// returned (marked): never for figures one bills from, shown in the history.
enum class Provisional { Leave, Include };

template <class T>
struct StoreRows {
  std::vector<T> rows;
  QString error;  // empty on success
};

// Every meter, by serial and node.
StoreRows<StoredMeter> StoredMeters(ReadingStore& store);

// The meters that show this serial (several when nodes share it).
StoreRows<StoredMeter> MetersOfSerial(ReadingStore& store, const std::string& serial);

// A serial that several meters show, with their nodes ("" for a meter read
// on site), for the attention list.
struct SerialClash {
  std::string serial;
  std::vector<std::string> nodes;
};
StoreRows<SerialClash> SerialClashes(ReadingStore& store);

// The queries below take a meter either as a StoredMeter (with its id: the
// one meter) or by serial alone (the first meter stored with it).

// Records of one meter and kind with from <= stamp <= to, by stamp.
StoreRows<HistoryRecord> StoredRecords(ReadingStore& store, const std::string& serial, ArchiveKind kind,
                                       const RecordStamp& from, const RecordStamp& to,
                                       Provisional provisional = Provisional::Leave);
StoreRows<HistoryRecord> StoredRecords(ReadingStore& store, const StoredMeter& meter, ArchiveKind kind,
                                       const RecordStamp& from, const RecordStamp& to,
                                       Provisional provisional = Provisional::Leave);

// The same one row at a time, for a period of any length (memory stays
// flat): `row` gets each record in order and returns false to stop.
QString EachStoredRecord(ReadingStore& store, const StoredMeter& meter, ArchiveKind kind, const RecordStamp& from,
                         const RecordStamp& to, Provisional provisional,
                         const std::function<bool(const HistoryRecord&)>& row);

StoreRows<HistorySnapshot> StoredSnapshots(ReadingStore& store, const std::string& serial, const RecordStamp& from,
                                           const RecordStamp& to, Provisional provisional = Provisional::Leave);
StoreRows<HistorySnapshot> StoredSnapshots(ReadingStore& store, const StoredMeter& meter, const RecordStamp& from,
                                           const RecordStamp& to, Provisional provisional = Provisional::Leave);

// The meter's clock as its last job that read it saw it, with the PC's time
// then; no row when no job of the meter read the clock.
struct StoredClock {
  ClockReading meter;
  PcDateTime pc;
};
StoreRows<StoredClock> LastMeterClock(ReadingStore& store, const std::string& serial);
StoreRows<StoredClock> LastMeterClock(ReadingStore& store, const StoredMeter& meter);

// The parameters that meter's last identification read (entries 0..255
// with their ok marks), for headings: volume archive, energy unit, flows.
StoreRows<StoredValue> LastIdentification(ReadingStore& store, const std::string& serial);
StoreRows<StoredValue> LastIdentification(ReadingStore& store, const StoredMeter& meter);

// The same for every meter at once, by the meter's id: a handful of queries
// for a whole fleet's month instead of four a meter.
template <class T>
struct RowsByMeter {
  std::map<std::int64_t, std::vector<T>> rows;
  QString error;  // empty on success
};
RowsByMeter<HistoryRecord> StoredRecordsOfEveryMeter(ReadingStore& store, ArchiveKind kind, const RecordStamp& from,
                                                     const RecordStamp& to,
                                                     Provisional provisional = Provisional::Leave);
// The snapshots of these days only.
RowsByMeter<HistorySnapshot> StoredSnapshotsOfEveryMeter(ReadingStore& store, const std::vector<RecordStamp>& days,
                                                         Provisional provisional = Provisional::Leave);
// The daily records of every meter as the month's summary reads them: the
// items the integrators also count (masses, heat, the time counters: items
// below IntegratorSnapshot::kItemCount) with every ok mark, the word and when
// they were read; the temperatures and pressures are left NaN. Final ones only.
// Of the meters whose ids are first..last only (a fleet read in parts at once).
struct MeterIds {
  std::int64_t first = 0;
  std::int64_t last = std::numeric_limits<std::int64_t>::max();
};
RowsByMeter<HistoryRecord> DailyCountersOfEveryMeter(ReadingStore& store, const RecordStamp& from,
                                                     const RecordStamp& to, const MeterIds& ids = {});
// When each final snapshot of from..to whose every item read ok was read.
struct CompleteSnapshotRead {
  RecordStamp day;
  std::string readAt;
};
RowsByMeter<CompleteSnapshotRead> CompleteSnapshotReadsOfEveryMeter(ReadingStore& store, const RecordStamp& from,
                                                                   const RecordStamp& to);
// Of those only the latest of each meter (its day left as it is).
RowsByMeter<CompleteSnapshotRead> LastCompleteSnapshotReadOfEveryMeter(ReadingStore& store, const RecordStamp& from,
                                                                      const RecordStamp& to);
RowsByMeter<StoredValue> LastIdentificationOfEveryMeter(ReadingStore& store);
RowsByMeter<StoredClock> LastMeterClockOfEveryMeter(ReadingStore& store);

}  // namespace talvik

namespace talvik {

// The queries below take the one meter (serial and node), so two meters
// showing one serial never mix.

// The identifications of a meter that changed its format (format_changes):
// those ended in (from, to], before them the latest one at or before
// `from`, and after them the first one after `to`; in time order, each with
// its reads of kFormatReads. Times as "YYYY-MM-DD hh:mm:ss". ChooseFormat
// gives over them what it gives over all of the meter's identifications.
StoreRows<IdentificationRecord> StoredIdentifications(ReadingStore& store, const StoredMeter& meter,
                                                    const std::string& from, const std::string& to);

// The meter's clock reads whose PC time is in [from, to], in time order.
StoreRows<StoredClock> MeterClocksBetween(ReadingStore& store, const StoredMeter& meter, const std::string& from,
                                          const std::string& to);

// When the meter's last job that lost no value ended ("YYYY-MM-DD hh:mm:ss"); no row when none.
StoreRows<std::string> LastCleanJob(ReadingStore& store, const StoredMeter& meter);

// The three above for every meter at once, by the meter's id (a meter
// without any has no entry): the month's summary of a fleet in a few queries.
RowsByMeter<IdentificationRecord> StoredIdentificationsOfEveryMeter(ReadingStore& store, const std::string& from,
                                                                    const std::string& to);
RowsByMeter<StoredClock> MeterClocksOfEveryMeterBetween(ReadingStore& store, const std::string& from,
                                                        const std::string& to);
RowsByMeter<std::string> LastCleanJobOfEveryMeter(ReadingStore& store);

}  // namespace talvik
