#pragma once
// The store of readings on Qt SQL: SQLite (WAL, a busy time-out and retries,
// so that the window and a timer's talvarc-cli write at once and lose
// nothing) or PostgreSQL. One job is one transaction. Every instance has a
// connection of its own, named uniquely, used on the thread that made it.
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <vector>

#include "job_readings.h"
#include "store_location.h"

namespace talvik {

class ReadingStore {
 public:
  explicit ReadingStore(StoreLocation location);
  ~ReadingStore();
  ReadingStore(const ReadingStore&) = delete;
  ReadingStore& operator=(const ReadingStore&) = delete;

  enum class OpenMode {
    Write,     // creates the SQLite file and brings the schema up to date
    ReadOnly,  // a missing SQLite file is an error, nothing is created
  };
  // Opens the connection unless it is open. Returns the Russian reason on
  // failure, empty on success; a later call tries again.
  QString Open(OpenMode mode = OpenMode::Write);
  bool IsOpen() const { return open_; }
  void Close();

  // Stores one job's readings in one transaction. The same record (meter,
  // kind, stamp) read again: each value is taken from the new read unless
  // the new read of it failed and the stored one is good; the failed read
  // still leaves its time. Returns the reason on failure, empty on success.
  QString Write(const JobReadings& readings);

  // Several jobs' readings in one transaction, only when `fence` (run
  // first, inside it) returns empty: a poller's node is stored whole and
  // only while its lease holds. Readings without a serial number are passed
  // over. `refused` tells the fence's refusal from a failure of the store.
  QString WriteFenced(const std::vector<JobReadings>& readings, const std::function<QString(QSqlDatabase&)>& fence,
                      bool& refused);

  const StoreLocation& Location() const { return location_; }
  QSqlDatabase Database() const { return QSqlDatabase::database(connection_, false); }

  // A test's first-version store: the schema brought only to `version`.
  QString OpenAtVersion(int version);

 private:
  QString OpenConnection(OpenMode mode);
  QString Connect(QSqlDatabase& db, OpenMode mode);
  QString WriteOnce(const JobReadings& readings, bool& retry, bool insideTransaction = false);
  QString BringUpAndReopen();

  StoreLocation location_;
  QString connection_;
  bool open_ = false;
};

// The reason a job's readings were not stored, for the status text:
// "в базу не записано: <reason>".
QString NotStoredText(const QString& reason);

}  // namespace talvik
