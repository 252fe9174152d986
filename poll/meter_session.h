#pragma once
// One meter from start to end, as the window would serve it: a GSM call
// when there is a phone text (dial, wait for CONNECT, and after the jobs the
// escape and, 5 s later, the hang-up), the identification, then the jobs of
// the command line in their order, each through the window's own job function.
#include <QJsonObject>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "connect_wait.h"
#include "exchange.h"
#include "job_records.h"
#include "line_description.h"
#include "node_directory.h"
#include "node_exit_codes.h"
#include "node_read_options.h"
#include "session_host.h"
#include "stoppable_line.h"
#include "store_job.h"
#include "talvarc_state.h"

namespace talvik::poll {

struct SessionOutcome {
  int exitCode = kExitAllRead;  // as the program would end on this meter alone
  std::string message;          // UTF-8: why it ended early or what failed
  std::string serial;
  int jobsDone = 0;
  int failures = 0;             // failed exchanges
  double seconds = 0;
  std::vector<std::string> files;
  bool callFailed = false;      // the call never came up
  bool lineLost = false;        // the line's device or connection went away during the jobs
  bool lineSilent = false;      // the line stopped answering during the jobs and was given up
  int notStored = 0;            // jobs whose readings the store refused
  std::string notStoredWhy;     // "в базу не записано: <причина>" of the last of them
  // The meter's clock as read after the jobs (SessionHooks::readClock), with the PC's time then.
  std::optional<ClockReading> clock;
  PcDateTime pcAtClock;
};

// What a run over many nodes adds to a session; a single meter uses none.
struct SessionHooks {
  // After an identification that created the report files, before its
  // --json record: may give the set another base name.
  std::function<void(TalvarcState&)> identified;
  // Each job as it ends, with the state it left.
  std::function<void(const JobOutcome&, const TalvarcState&)> jobEnded;
  // The table of current values (without --json): the program prints it,
  // lines at once print it whole, under the node; unset, it is not shown.
  std::function<void(const std::string& table)> currentTable;
  // A warning for the run's own output (a job the store missed); the host's
  // Warn when unset.
  std::function<void(const std::string& text)> warn;
  // One ReadClock after the jobs, for the clock check of the attention list.
  bool readClock = false;
};

struct SessionTimes {
  int connectWaitMs = kConnectWaitMs;
  int escapeGuardMs = 1100;  // silence before "+++", as a modem needs
  int hangUpWaitMs = 5000;   // the window's Timer3
};

class MeterSession {
 public:
  // `emit` gets each job's --json record as the job ends.
  MeterSession(const NodeReadOptions& options, TalvarcState& state, StoppableLine& line, SessionHost& host,
               std::function<void(const QJsonObject&)> emit, SessionTimes times = {});

  // phone: the dial text; empty for a direct line. The port is open.
  SessionOutcome Run(const std::string& phone);
  void SetHooks(SessionHooks hooks) { hooks_ = std::move(hooks); }
  // A node of the directory: over TCP to its address when it has one (a
  // line of its own for the session, closed after it), else its phone on
  // the port. A connection that cannot be made ends as exit 3 with the
  // diagnosis, marked callFailed: another node is still tried.
  SessionOutcome RunNode(const NodeDirectory& nodes, int node);

  // Where each job's readings go once the job has ended; nodes names the
  // node of a phone. Without it nothing is stored.
  void SetStore(JobStore* store, const NodeDirectory* nodes) {
    store_ = store;
    nodes_ = nodes;
  }
  // The line's text in the store when the options name none of their own:
  // one line of --all-nodes ("COM2", "/dev/ttyUSB1").
  void SetLineName(std::string name) { lineName_ = std::move(name); }
  // The device path of this session's own line in --all-nodes, for the
  // message when it goes away; else --device's.
  void SetLineDevice(std::string device) { lineDevice_ = std::move(device); }

 private:
  void RunJobs(SessionOutcome& out);
  // When the port's device went away, or the TCP line its connection: the
  // run's code 3 and the message that says so; false while the line stands.
  bool TellLostLine(SessionOutcome& out);
  SessionOutcome RunNodeLine(const NodeDirectory& nodes, int node);
  SessionOutcome RunOverTcp(const TcpAddress& address);
  void HangUp();

  const NodeReadOptions& options_;
  TalvarcState& state_;
  StoppableLine& line_;
  SessionHost& host_;
  std::function<void(const QJsonObject&)> emit_;
  SessionTimes times_;
  SessionHooks hooks_;
  JobStore* store_ = nullptr;
  const NodeDirectory* nodes_ = nullptr;
  std::string phone_;
  std::string lineName_;
  std::string lineDevice_;
  std::string tcpLine_;   // "TCP host:port" while a node is read over its address
  std::string nodeName_;  // the node RunNode reads, for the store
};

// The Russian line for a call that did not come up.
std::string CallFailureText(CallResult result);

}  // namespace talvik::poll
