#pragma once
// A poll of one node asked for between rounds (the web page's «Опросить
// сейчас»): a round of its own with that one node and the job list of the
// latest round, which the next poller running that job list claims before
// the nodes of its own round. No poller is started here: the round waits in
// the store for one.
#include <QSqlDatabase>
#include <QString>

#include <string>
#include <vector>

#include "reading_store.h"
#include "round_store.h"

namespace talvik::poll {

// The names of such rounds begin with this.
inline constexpr const char kRequestedRoundPrefix[] = "по запросу: ";
// The same as an SQL LIKE pattern.
QString RequestedRoundPattern();

struct RequestedPoll {
  std::string round, jobs;
  bool already = false;  // the node was asked for already and waits still: that round
};

// Asks for a poll of the node `node` (a node of the store, not retired);
// `who` and `when` ("YYYY-MM-DD hh:mm:ss") name the round. Refused (with the
// reason) for an unknown or retired node, or when no round ran yet, so no
// job list is known.
StoreAnswer RequestNodePoll(ReadingStore& store, const std::string& node, const std::string& who,
                            const std::string& when, RequestedPoll& out);

// The nodes one can ask for: every node not retired, by name.
StoreAnswer PollableNodes(ReadingStore& store, std::vector<std::string>& names);

// Inside a node's fenced end: the requested round of the round row `row`
// is ended once none of its nodes is pending or leased. An error text, or empty.
QString EndRequestedRoundOf(QSqlDatabase& db, StoreDriver driver, long long row);

}  // namespace talvik::poll
