#pragma once
// A round shared by pollers on several hosts, kept in the store's rows: the
// claim of a node with a lease in the database's own time, its renewal, and
// the end of a node fenced by the claim's token, so a poller that lost its
// lease never stores over the node's new owner. No coordinator besides the
// database: PostgreSQL takes a claim in one short statement
// (FOR UPDATE SKIP LOCKED), SQLite in BEGIN IMMEDIATE.
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "job_readings.h"
#include "reading_store.h"

namespace talvik::poll {

// The refusal of a poller's node whose lease another poller holds now.
inline constexpr const char kLeaseLost[] = "аренда узла истекла, показания не записаны";

struct PollerId {
  std::string host;
  long long pid = 0;
};

// A node a poller holds: the round's row and the token of this claim.
struct ClaimedNode {
  long long row = 0;
  long long token = 0;
  int tries = 0;  // claims of this node in the round, this one counted
  std::string name, phone, address;
};

// What became of a node's end.
enum class NodeEnd { Done, Pending, Failed, Refused };

// What a store call left: an error (Russian) or nothing; `refused` marks an
// answer of the rows themselves (a lease lost, another job list), which no
// retry changes.
struct StoreAnswer {
  QString error;
  bool refused = false;
  bool said = false;  // the poller's writer has told the error already
  bool Ok() const { return error.isEmpty(); }
};

class RoundStore {
 public:
  // Works on `store`'s connection, on the thread that opened it.
  explicit RoundStore(ReadingStore& store);

  // Joins the round `name`, or creates it with `jobs` and every node not
  // retired; a round begun with other jobs is refused.
  StoreAnswer Join(const QString& name, const QString& jobs);
  // A pending node (a failed one whose back-off is over counts as pending),
  // or one whose lease ran out; none when there is none. addressOnly: only
  // nodes with an address (a poller without a serial line). A node asked
  // for with this job list (poll_request.h) comes before the round's own.
  StoreAnswer Claim(const PollerId& who, int leaseSeconds, bool addressOnly, std::optional<ClaimedNode>& claimed);
  // Moves the lease on; held false when the node is no longer this claim's.
  StoreAnswer Renew(const ClaimedNode& node, int leaseSeconds, bool& held);
  // The node's end in one transaction with its readings: done, or failed
  // (pending again after `backoffSeconds` while its failures are at most
  // `retries`), only while the claim's token holds; else refused with
  // kLeaseLost and nothing written.
  StoreAnswer Finish(const ClaimedNode& node, const std::vector<JobReadings>& readings, bool ok,
                     const std::string& error, int retries, int backoffSeconds, NodeEnd& end);
  // Gives the node back at once (a poller stopped by a signal).
  StoreAnswer Release(const ClaimedNode& node);
  // Nodes of the round pending or leased (addressOnly: with an address).
  StoreAnswer Unfinished(bool addressOnly, int& count);
  // The round's nodes in this state ("done", "failed").
  StoreAnswer CountIn(const char* state, int& count);
  // Notes the round's end once nothing is pending or leased.
  StoreAnswer NoteEnded();

 private:
  QString Sql(const char* text) const;
  QSqlDatabase Db() const { return store_.Database(); }
  StoreDriver Driver() const { return store_.Location().driver; }

  ReadingStore& store_;
  long long round_ = 0;
  QString jobs_;  // the joined round's
};

// The database's own clock in SQL: epoch seconds, and the text of its local time.
QString DbNowSeconds(StoreDriver driver);
QString DbNowText(StoreDriver driver);

}  // namespace talvik::poll
