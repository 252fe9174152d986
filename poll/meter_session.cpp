/*
 * Reads one meter from connection to hang-up and sums up the result in a SessionOutcome. RunNode
 * picks the way to a node, a TCP connection or the current line with an optional call, and both
 * lead to Run, which connects and hands over to RunJobs. There the identification comes first,
 * because the later jobs depend on the state and report files it sets up; after each job its
 * record is built, stored if there is a store, and emitted. Failures end up as an exit code and
 * message in the outcome, and the line, link and meter state are shared by all steps, so one
 * session runs one meter at a time.
 */
#include "meter_session.h"

#include <QThread>

#include <array>
#include <optional>

#include "archive_jobs.h"
#include "current_values_job.h"
#include "device_clock.h"
#include "exchange.h"
#include "identification_job.h"
#include "input_error.h"
#include "job_records.h"
#include "line_description.h"
#include "line_factory.h"
#include "line_session.h"
#include "meter_parameters.h"
#include "port_open_diagnosis.h"
#include "modem_commands.h"
#include "parameter_report_job.h"
#include "picked_date.h"
#include "platform_paths.h"
#include "port_lost.h"
#include "silent_meter.h"

namespace talvik::poll {

namespace {

const char kIdentificationFailed[] =
    "прибор не ответил при идентификации (сбой связи): файлы отчетов не созданы, задания не выполнены";
const char kMeterSilent[] =
    "прибор не отвечает: ни одного байта на первый запрос идентификации, файлы отчетов не созданы "
    "(--patient: вся идентификация)";
// These are printf formats: the dialling, TCP and node address texts take one string, the
// connected text a double with the seconds. A reworded text must keep its placeholder.
const char kDialling[] = "Набор: %s";
const char kConnected[] = "Соединение установлено за %.1f с";
const char kHangingUp[] = "Разрыв связи";
const char kTcpConnecting[] = "Соединение с %s";
const char kBadNodeAddress[] = "адрес узла \"%s\" не подходит: нужен ip_K=узел:порт, например 192.0.2.15:4001";
// Used when the stop cut into a job or the clock reading; the next text is for a stop before the
// first job, at the start of a run or during a TCP connect.
const char kStoppedInJob[] = "остановлено сигналом после текущего обмена";
const char kStoppedBetween[] = "остановлено сигналом";

struct CallFailureRow {
  CallResult result;
  const char* text;
};
// Connected has no row, as it is no failure. The 35 s is plain text and has to be kept in step
// with the wait that SessionTimes sets.
constexpr std::array<CallFailureRow, 7> kCallFailures{{
    {CallResult::NoCarrier, "звонок не удался: NO CARRIER (нет несущей)"},
    {CallResult::Busy, "звонок не удался: BUSY (занято)"},
    {CallResult::NoAnswer, "звонок не удался: NO ANSWER (нет ответа)"},
    {CallResult::NoDialTone, "звонок не удался: NO DIALTONE (нет гудка)"},
    {CallResult::Error, "звонок не удался: модем ответил ERROR на команду набора"},
    {CallResult::TimedOut, "звонок не удался: нет CONNECT за 35 с"},
    {CallResult::Stopped, "звонок прерван сигналом"},
}};

// Ends the identification of a meter that never answered.
struct MeterSilent {};

// One planned job. The list is complete before the first one runs, and run captures locals of
// RunJobs by reference, so a step must not outlive that call. file is set for a job that writes a
// single report.
struct JobStep {
  CliJobKind kind;
  const char* title;
  int exchanges;  // on a clean line, for the progress bar
  std::optional<ReportFile> file;
  PcDateTime picked;  // what the date picker would hold
  std::function<JobResult()> run;
};

// Maps a job to the kind the store files it under; setting the clock yields no readings and maps
// to None.
StoredJob StoredJobOf(CliJobKind kind) {
  switch (kind) {
    case CliJobKind::Identification: return StoredJob::Identification;
    case CliJobKind::Params: return StoredJob::Parameters;
    case CliJobKind::Current: return StoredJob::Current;
    case CliJobKind::Hourly: return StoredJob::Hourly;
    case CliJobKind::Daily: return StoredJob::Daily;
    case CliJobKind::Monthly: return StoredJob::Monthly;
    case CliJobKind::SetClock: return StoredJob::None;
  }
  return StoredJob::None;
}

// format must contain exactly one %s. A result longer than 255 bytes is cut there.
std::string Format(const char* format, const char* text) {
  char line[256];
  std::snprintf(line, sizeof line, format, text);
  return line;
}

}  // namespace

// Gives an empty text for a result without a row, such as Connected.
std::string CallFailureText(CallResult result) {
  for (const CallFailureRow& row : kCallFailures)
    if (row.result == result) return row.text;
  return {};
}

MeterSession::MeterSession(const NodeReadOptions& options, TalvarcState& state, StoppableLine& line, SessionHost& host,
                           std::function<void(const QJsonObject&)> emit, SessionTimes times)
    : options_(options), state_(state), line_(line), host_(host), emit_(std::move(emit)), times_(times) {}

// Runs all jobs on the line as it now stands, calling phone first unless it is empty. Job failures
// come back in the outcome, so the files are closed and a connected call is hung up after those
// too.
SessionOutcome MeterSession::Run(const std::string& phone) {
  SessionOutcome out;
  const std::int64_t start = MonotonicMs();
  bool called = false;
  phone_ = phone;
  // Each node is another line and meter: nothing learned of the one before holds.
  ForgetLine(state_.link.session);
  state_.ident.serialKnown = false;  // its jobs are filed under the serial identified for it
  // HangUp and a broken-off call leave the line disarmed, so each run arms it again.
  line_.Arm();
  if (line_.StopRequested()) {  // a stop that came between two meters
    // The signal can be read back from the exit code: SIGINT, number 2, gives kExitSignalBase + 2.
    out.exitCode = kExitSignalBase + line_.StopSignal();
    out.message = kStoppedBetween;
    return out;
  }
  if (!phone.empty()) {
    host_.Note(Format(kDialling, phone.c_str()));
    SendDialCommand(state_.link, phone);
    // The second function lets a stop end the wait before its time is up.
    const CallResult result = WaitForConnect(
        state_.link, times_.connectWaitMs,
        ConnectWaitClock{MonotonicMs, [this] { return line_.StopRequested(); }});
    if (result == CallResult::Connected) {
      char text[96];
      // Counted from the start of the run, so the dial command is included: 12345 ms prints as
      // 12.3.
      std::snprintf(text, sizeof text, kConnected, static_cast<double>(MonotonicMs() - start) / 1000.0);
      host_.Note(text);
      called = true;
    } else {
      out.message = CallFailureText(result);
      // A stop is not counted as a failed call: the number itself may be fine, and the exit code
      // tells of the signal instead.
      out.callFailed = result != CallResult::Stopped;
      out.exitCode = result == CallResult::Stopped ? kExitSignalBase + line_.StopSignal() : kExitCallFailed;
      // A dial still under way ends at the next command.
      if (result == CallResult::TimedOut || result == CallResult::Stopped) {
        // With the other failures the modem has already given its final answer and no call is left
        // to end.
        line_.Disarm();
        SendHangUp(state_.link);
      }
    }
  }
  // A failed or stopped call has set one of these two, and without a connection there is nobody to
  // identify.
  if (!out.callFailed && out.exitCode == kExitAllRead) RunJobs(out);
  state_.files.Close();  // every line written reaches the disk
  if (called) HangUp();
  out.seconds = static_cast<double>(MonotonicMs() - start) / 1000.0;
  return out;
}

// The name is held for the length of the run because RunJobs files the readings under it. It is
// cleared afterwards so that a later plain Run looks its node up by phone. node must be a valid
// index into the directory's lists.
SessionOutcome MeterSession::RunNode(const NodeDirectory& nodes, int node) {
  nodeName_ = nodes.names[static_cast<std::size_t>(node)];
  SessionOutcome out = RunNodeLine(nodes, node);
  nodeName_.clear();
  return out;
}

SessionOutcome MeterSession::RunNodeLine(const NodeDirectory& nodes, int node) {
  const std::string& address = nodes.addresses[static_cast<std::size_t>(node)];
  // An address takes precedence over a phone number. With neither, Run gets an empty phone and
  // reads over the line as it is.
  if (address.empty()) return Run(nodes.phones[static_cast<std::size_t>(node)]);
  const std::optional<TcpAddress> tcp = ParseTcpAddress(address);
  if (!tcp) {
    SessionOutcome out;
    out.exitCode = kExitCannotOpen;
    out.message = Format(kBadNodeAddress, address.c_str());
    // Reported like a call that did not get through, since no job was tried.
    out.callFailed = true;
    return out;
  }
  return RunOverTcp(*tcp);
}

// Opens a connection of its own for this node, puts it in place of the session's line for one Run,
// and puts the old line back.
SessionOutcome MeterSession::RunOverTcp(const TcpAddress& address) {
  if (line_.StopRequested()) return Run({});  // ends at once as stopped
  // The connection is opened under the session's port number, so exchanges that address the port
  // by number reach it unchanged.
  const std::uint8_t port = state_.link.session.portNumber;
  const std::unique_ptr<SerialLibrary> tcp =
      MakeLine(LineDescription::Tcp(address), LineWaiting::kBlocking, [this] { return line_.StopRequested(); });
  host_.Note(Format(kTcpConnecting, TcpAddressText(address).c_str()));
  const std::int64_t start = MonotonicMs();
  if (tcp->OpenCom(port, 0, kDataBits, kParityNone, kOneStopBit) != 0) {
    SessionOutcome out;
    // Asked before the failure is diagnosed: a connect broken off by a stop fails as well and
    // would otherwise be told as an unreachable address.
    if (line_.StopRequested()) {  // a stop signal during the connect
      out.exitCode = kExitSignalBase + line_.StopSignal();
      out.message = kStoppedBetween;
      return out;
    }
    out.exitCode = kExitCannotOpen;
    out.message = PortOpenMessage(tcp->OpenFailure(port));
    while (!out.message.empty() && out.message.back() == '\n') out.message.pop_back();
    out.callFailed = true;
    out.seconds = static_cast<double>(MonotonicMs() - start) / 1000.0;
    return out;
  }
  char text[96];
  std::snprintf(text, sizeof text, kConnected, static_cast<double>(MonotonicMs() - start) / 1000.0);
  host_.Note(text);
  // The previous line is kept to be put back below. That has to happen before this function
  // returns, because tcp is destroyed there and line_ would be left with a line that no longer
  // exists.
  SerialLibrary& serial = line_.Line();
  line_.SetLine(*tcp);
  // While set, this name stands for the line in messages and in the store.
  tcpLine_ = "TCP " + TcpAddressText(address);
  // No phone, so Run neither dials nor hangs up; closing the connection ends it.
  SessionOutcome out = Run({});
  tcpLine_.clear();
  tcp->CloseCom(port);
  line_.SetLine(serial);
  return out;
}

// The order matters: a modem in a call takes bytes as data until it sees the escape sequence, and
// recognises that only after a pause. The second wait gives it time to return to command mode
// before the hang-up command.
void MeterSession::HangUp() {
  line_.Disarm();
  host_.Note(kHangingUp);
  QThread::msleep(static_cast<unsigned long>(times_.escapeGuardMs));
  SendEscape(state_.link);
  QThread::msleep(static_cast<unsigned long>(times_.hangUpWaitMs));
  SendHangUp(state_.link);
}

// Tells whether the line or its meter is gone, and if so fills in the outcome; true means the
// caller must stop. A lost device takes precedence over a silent meter, as a missing port is
// silent too. Both end with kExitCannotOpen and are told apart by lineLost and lineSilent.
bool MeterSession::TellLostLine(SessionOutcome& out) {
  const std::uint8_t port = state_.link.session.portNumber;
  if (!line_.DeviceLost(port) && state_.link.session.line.givenUp) {
    // The line stays, but its meter stopped answering: this meter's jobs end here.
    const std::string device = !lineDevice_.empty() ? lineDevice_ : options_.device;
    const std::string line = !tcpLine_.empty() ? tcpLine_
                             : options_.tcp    ? "TCP " + TcpAddressText(*options_.tcp)
                                               : LineText(phone_, port, device);
    out.exitCode = kExitCannotOpen;
    out.lineSilent = true;
    out.message = LineGoneSilentText(line);
    return true;
  }
  if (!line_.DeviceLost(port)) return false;
  out.exitCode = kExitCannotOpen;
  out.lineLost = true;
  const PortOpenDiagnosis why = line_.OpenFailure(port);
  // A device line is named by its path (this session's own line in
  // --all-nodes, else --device's), a COM port by its number and mapping.
  const std::string& device = !lineDevice_.empty() ? lineDevice_ : options_.device;
  // A network line is told as a lost connection, a line without a device path by its port number,
  // and one with a path by that path, with 0 passed as the number.
  out.message = why.failure == PortOpenFailure::kNetwork ? ConnectionLostMessage(why)
                : device.empty()                         ? PortLostMessage(port, OpenedOrMapped(line_, port))
                                                         : PortLostMessage(0, device);
  return true;
}

namespace {
// What the identification found, once, after its closing line.
std::string IdentifiedText(const TalvarcState& s, const std::vector<std::string>& files) {
  std::string unit = s.energyUnit.text;
  // The unit text may start with blanks. If it is nothing but blanks, find_first_not_of returns
  // npos and the whole text is erased.
  unit.erase(0, unit.find_first_not_of(' '));
  std::string text = "Прибор: заводской № " + SerialNumberText(s.values.Parameter(kSerialNumberParameter)) +
                     ", энергия в " + unit + "; файлы отчетов в " + s.files.Directory().string() + ":";
  for (std::size_t i = 0; i < files.size(); ++i) text += (i == 0 ? " " : ", ") + files[i];
  return text;
}
}  // namespace

// Plans the jobs, runs them in order and puts the result into out. An early return leaves its own
// exit code and message there; the summing up at the end is reached only when the loop ran
// through.
void MeterSession::RunJobs(SessionOutcome& out) {
  TalvarcState& s = state_;
  SessionHost& host = host_;
  const CliJobs& jobs = options_.jobs;
  // Taken once, so every job without a date of its own is planned with the same moment.
  const PcDateTime now = host.Now();

  std::vector<JobStep> steps;
  steps.push_back({CliJobKind::Identification, "Идентификация", kIdentificationReads, std::nullopt, now, [&] {
                     const JobResult result =
                         RunIdentificationJob(s.link, s.values, s.energyUnit, s.columns, s.ident, s.files, host);
                     // The hook is told of a success only: files may still be open from an earlier
                     // meter when this identification failed.
                     if (hooks_.identified && s.link.session.failureFlag == 0 && s.files.IsOpen()) hooks_.identified(s);
                     return result;
                   }});
  if (jobs.params)
    steps.push_back({CliJobKind::Params, "Параметры прибора", kParameterReportExchanges, ReportFile::Parameters, now,
                     [&] { return RunParameterReportJob(s.link, s.values, s.parameters, s.ident, s.files, host); }});
  if (jobs.current)
    steps.push_back({CliJobKind::Current, "Текущие значения", kCurrentValuesExchanges, std::nullopt, now,
                     [&] { return RunCurrentValuesJob(s.link, s.values, s.columns, s.divisor, host); }});
  if (jobs.hourly)
    steps.push_back({CliJobKind::Hourly, "Часовой архив", kHourlyJobExchanges, ReportFile::Hourly, *jobs.hourly,
                     [&] { return RunArchiveJob(RunHourlyJob, s, host); }});
  // The number of exchanges depends on the month asked for, so it is worked out and not a
  // constant.
  if (jobs.daily)
    steps.push_back({CliJobKind::Daily, "Суточный архив", DailyJobExchanges(*jobs.daily), ReportFile::Daily,
                     PickedForMonth(*jobs.daily, now), [&] { return RunArchiveJob(RunDailyJob, s, host); }});
  if (jobs.monthly)
    steps.push_back({CliJobKind::Monthly, "Месячный архив", kMonthlyJobExchanges, ReportFile::Monthly,
                     PickedForMonth(*jobs.monthly, now), [&] { return RunArchiveJob(RunMonthlyJob, s, host); }});
  // Comes last, so the archives are read before the meter's clock is changed.
  if (jobs.setClock)
    steps.push_back({CliJobKind::SetClock, "Время ПК в прибор", kClockSetExchanges, std::nullopt, now,
                     [&] { return RunClockSetJob(s.link, host); }});

  SilentMeterWatch silent;
  // The callback below sees this by reference, and the loop sets it anew for each step.
  bool identifying = false;
  silent.onSilent = [&] {
    // A port gone away hears nothing either: that is told as the port's loss, not as a silent meter.
    const bool lost = line_.DeviceLost(s.link.session.portNumber);
    if (!lost) host.Warn(kSilentMeterText);
    // Thrown only during the identification. There a lost port ends it at once and a silent meter
    // does so unless --patient was given; in later jobs silence brings just the warning.
    if (identifying && (lost || !options_.patient)) throw MeterSilent{};
  };
  // Only leaves a mark; TellLostLine reads it once the job has ended.
  silent.onGoneSilent = [&] { s.link.session.line.givenUp = true; };
  silent.onSlow = [&](std::int32_t latenessMs) { host.Warn(SlowMeterText(latenessMs)); };
  // The link holds a plain pointer to a local object. The guard below clears it on every way out,
  // by return or exception, so the link is not left pointing at a dead watch.
  s.link.watch = &silent;
  struct Unwatch {
    MeterLink& link;
    ~Unwatch() { link.watch = nullptr; }
  } unwatch{s.link};

  for (JobStep& step : steps) {
    // Set before the job starts, since the archive jobs are given the host and no date of their
    // own.
    host.SetPicked(step.picked);
    identifying = step.kind == CliJobKind::Identification;
    silent.BeginJob();
    // A job that throws returns no result, so its failures are taken from the link's counter: 10
    // before and 13 after make 3.
    const std::int32_t timeoutsBefore = s.link.counters.timeouts;  // what a job cut short has failed
    host.BeginJob(step.title, step.exchanges, [this] { return line_.FramesSent(); });
    const PcDateTime started = host.Now();
    JobResult result;
    try {
      result = step.run();
    } catch (const MeterSilent&) {
      host.EndJob(s.link.counters.timeouts - timeoutsBefore);  // the bar's line closed, the time it took
      out.failures += s.link.counters.timeouts - timeoutsBefore;
      // Nothing heard because the port itself went away is the port's failure, not the meter's.
      if (TellLostLine(out)) return;
      out.exitCode = kExitMeterSilent;
      out.message = kMeterSilent;
      return;
    } catch (const JobAborted&) {
      out.exitCode = kExitSignalBase + line_.StopSignal();
      out.message = kStoppedInJob;
      return;
    } catch (const ReportFileError& e) {
      out.exitCode = kExitCannotOpen;
      out.message = e.what();
      return;
    } catch (const InputError& e) {
      // Input the job rejects counts as wrong usage and not as a failure of the meter or the line.
      out.exitCode = kExitUsage;
      out.message = e.what();
      return;
    }
    const int failures = result.failedExchanges;
    host.EndJob(failures);
    out.failures += failures;
    // Counts jobs that ran to their end, including those with failed exchanges.
    ++out.jobsDone;

    JobOutcome outcome{step.kind, failures, {}, step.picked, {}};
    if (step.kind == CliJobKind::Hourly)
      outcome.hours.assign(s.archives.printedHours.begin(), s.archives.printedHours.end());
    if (step.kind == CliJobKind::SetClock) outcome.date = now;
    // Only a job that really wrote its report names the file, and by file name without the
    // directory.
    if (step.file && result.filesWritten > 0) {
      const std::string name = s.files.PathOf(*step.file).filename().string();
      outcome.files.push_back(name);
      out.files.push_back(name);
    }
    // A failed identification made no files (those open are an earlier meter's).
    if (step.kind == CliJobKind::Identification && s.files.IsOpen() && s.link.session.failureFlag == 0) {
      // The four files the identification sets up are named in its own record and not added to
      // out.files, which lists reports that jobs have written.
      for (ReportFile f : {ReportFile::Parameters, ReportFile::Hourly, ReportFile::Daily, ReportFile::Monthly})
        outcome.files.push_back(s.files.PathOf(f).filename().string());
      if (s.link.session.failureFlag == 0) host.Note(IdentifiedText(s, outcome.files));
    }
    QJsonObject record = JobRecord(outcome, s, host.Shown());
    if (store_ != nullptr) {
      // The most particular name wins: this node's TCP connection, then the name of this session's
      // line, then the address or device from the options.
      const std::string device = !tcpLine_.empty()  ? tcpLine_
                                 : !lineName_.empty() ? lineName_
                                 : options_.tcp       ? "TCP " + TcpAddressText(*options_.tcp)
                                                      : options_.device;
      const std::string line = tcpLine_.empty() ? LineText(phone_, s.link.session.portNumber, device) : tcpLine_;
      const std::string node = !nodeName_.empty() ? nodeName_
                               : nodes_           ? NodeNameOfPhone(*nodes_, phone_)
                                                  : std::string();
      // An empty answer means the job was stored. Any other is the reason it was not, and the
      // session goes on with the next job.
      const QString why =
          store_->Record(StoredJobOf(step.kind), s, {line, node, started, step.picked, host.Now()});
      if (!why.isEmpty()) {
        const std::string text = step.title + NotStoredSuffix(why);
        if (hooks_.warn)
          hooks_.warn(text);
        else
          host.Warn(text);
        // Added before the record is emitted below, so whoever reads the JSON learns of it too.
        record.insert(QStringLiteral("not_stored"), why);
        ++out.notStored;
        // Each further failure replaces the reason, so the outcome keeps the last one.
        out.notStoredWhy = NotStoredText(why).toStdString();
      }
    }
    if (emit_) emit_(record);
    if (hooks_.jobEnded) hooks_.jobEnded(outcome, s);
    // With --json the same texts are already in the record under "shown".
    if (step.kind == CliJobKind::Current && !options_.json) {
      std::string table;
      for (const auto& [quantity, text] : host.Shown()) table += text + "\n";
      if (hooks_.currentTable) hooks_.currentTable(table);
    }
    // The port's device went away, or the TCP line its connection: the job
    // ended at once, its report written with the failures; the jobs after
    // it would only fail.
    if (TellLostLine(out)) return;
    if (step.kind == CliJobKind::Identification) {
      if (s.link.session.failureFlag != 0) {
        out.exitCode = kExitSomeFailed;
        out.message = kIdentificationFailed;
        return;
      }
      // Set only after a successful identification, so an outcome without a serial number means
      // the meter was not identified.
      out.serial = SerialNumberText(s.values.Parameter(kSerialNumberParameter));
    }
  }
  if (hooks_.readClock) {
    try {
      out.clock = ReadClock(s.link);
      // Taken right after the meter's answer, so that the two times can be compared.
      out.pcAtClock = host.Now();
    } catch (const JobAborted&) {
      out.exitCode = kExitSignalBase + line_.StopSignal();
      out.message = kStoppedInJob;
      return;
    }
    // Counted before the exit code is chosen, so a failed clock reading alone is enough for
    // kExitSomeFailed.
    if (!out.clock->ok) ++out.failures;
  }
  if (out.failures > 0) out.exitCode = kExitSomeFailed;
  // The jobs ran, but the centre's database lacks their readings: a code of its own.
  if (out.notStored > 0 && out.exitCode <= kExitSomeFailed) {
    out.exitCode = kExitNotStored;
    if (out.message.empty()) out.message = out.notStoredWhy;
  }
}

}  // namespace talvik::poll
