#pragma once
// Reading the store back: the meters it knows, and the records or snapshots
// of one meter, one kind and a period. For the history window, talvarc-cli
// history and the month's summaries.
#include <QString>

#include <string>
#include <vector>

#include "job_readings.h"
#include "meter_format.h"
#include "reading_store.h"

namespace talvik {

struct StoredMeter {
  std::string serial;
  std::string node;  // the last node name a job gave, or empty
};

// One stored record as the history shows it.
struct HistoryRecord {
  ArchiveKind kind = ArchiveKind::Hourly;
  RecordStamp stamp;
  ArchiveRecord record;     // items and ok marks; failedExchanges of the kept read
  bool wordRead = false;    // the day record of the hourly job has no word
  std::string readAt;       // PC time of the read whose values are kept
  std::string failedAt;     // the last read that failed, or empty
};

struct HistorySnapshot {
  RecordStamp day;
  IntegratorSnapshot snapshot;
  std::string readAt;
  std::string failedAt;
};

template <class T>
struct StoreRows {
  std::vector<T> rows;
  QString error;  // empty on success
};

StoreRows<StoredMeter> StoredMeters(ReadingStore& store);

// Records of one meter and kind with from <= stamp <= to, by stamp.
StoreRows<HistoryRecord> StoredRecords(ReadingStore& store, const std::string& serial, ArchiveKind kind,
                                       const RecordStamp& from, const RecordStamp& to);

StoreRows<HistorySnapshot> StoredSnapshots(ReadingStore& store, const std::string& serial, const RecordStamp& from,
                                           const RecordStamp& to);

// The meter's clock as its last job that read it saw it, with the PC's time
// then; no row when no job of the meter read the clock.
struct StoredClock {
  ClockReading meter;
  PcDateTime pc;
};
StoreRows<StoredClock> LastMeterClock(ReadingStore& store, const std::string& serial);

// The parameters that meter's last identification read (entries 0..255
// with their ok marks), for headings: volume archive, energy unit, flows.
StoreRows<StoredValue> LastIdentification(ReadingStore& store, const std::string& serial);

}  // namespace talvik

namespace talvik {

// The identifications of a meter that ended in (from, to], before them the
// latest one at or before `from` that read all of kFormatParameters, and
// after them the first such one after `to`; in time order, each with its reads of parameters 0, 3, 9, 10, 20, 30, 40, 111.
// Times as "YYYY-MM-DD hh:mm:ss". For ChooseFormat.
StoreRows<IdentificationRecord> StoredIdentifications(ReadingStore& store, const std::string& serial,
                                                    const std::string& from, const std::string& to);

// The meter's clock reads whose PC time is in [from, to], in time order.
StoreRows<StoredClock> MeterClocksBetween(ReadingStore& store, const std::string& serial, const std::string& from,
                                          const std::string& to);

// When the meter's last job that lost no value ended ("YYYY-MM-DD hh:mm:ss"); no row when none.
StoreRows<std::string> LastCleanJob(ReadingStore& store, const std::string& serial);

}  // namespace talvik
