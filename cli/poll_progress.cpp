/*
 * Turns the events of a running poller into messages, one line of text for each. A handler fills
 * its template through Format and passes the result to Error, where all the output happens. The
 * formatting uses a local buffer and needs no lock; Error holds the mutex while it writes, so
 * handlers may be called from several threads at once.
 */
#include "poll_progress.h"

#include <QString>

namespace talvik::cli {

namespace {

const char kJoined[] = "обход \"%s\": опрос %s, pid %lld, линий %d, аренда %d с";
const char kNodeDone[] = "узел \"%s\": считан (%s, %.1f с)";
const char kNodeAgain[] = "узел \"%s\": не считан (попытка %d), снова в очереди: %s";
const char kNodeFailed[] = "узел \"%s\": не считан (попытка %d), попытки исчерпаны: %s";
const char kNodeLeaseLost[] = "узел \"%s\": %s";
const char kNodeNotStored[] = "узел \"%s\": в базу не записано: %s; узел будет прочитан снова";
const char kReleased[] = "остановлено сигналом: узлов возвращено в обход: %d";
const char kRoundEnded[] = "обход \"%s\" завершен: узлов считано %d, не считано %d";
const char kLeftForOthers[] = "узлов без адреса, которые этот опрос без последовательной линии не прочтет: %d";

// The arguments must match the template in number and type, as for printf: "%lld" needs a long
// long and "%s" a C string, never a std::string. Text beyond 1023 bytes is cut.
template <class... A>
std::string Format(const char* format, A... args) {
  char line[1024];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

}  // namespace

void PollProgress::Joined(const QString& round, const PollerId& who, int lines, int leaseSeconds) {
  Error(Format(kJoined, round.toStdString().c_str(), who.host.c_str(), who.pid, lines, leaseSeconds));
}

// Not every argument counts for every end: serial and seconds are used only for Done, tries only
// for Again and Failed, why for all but Done.
void PollProgress::NodeEnded(PolledNodeEnd end, const std::string& name, const std::string& serial, double seconds,
                             int tries, const std::string& why) {
  switch (end) {
    case PolledNodeEnd::Done: return Error(Format(kNodeDone, name.c_str(), serial.c_str(), seconds));
    case PolledNodeEnd::Again: return Error(Format(kNodeAgain, name.c_str(), tries, why.c_str()));
    case PolledNodeEnd::Failed: return Error(Format(kNodeFailed, name.c_str(), tries, why.c_str()));
    case PolledNodeEnd::LeaseLost: return Error(Format(kNodeLeaseLost, name.c_str(), why.c_str()));
    case PolledNodeEnd::NotStored: return Error(Format(kNodeNotStored, name.c_str(), why.c_str()));
  }
}

void PollProgress::Released(int nodes) { Error(Format(kReleased, nodes)); }

void PollProgress::RoundEnded(const QString& round, int done, int failed) {
  Error(Format(kRoundEnded, round.toStdString().c_str(), done, failed));
}

void PollProgress::LeftForOthers(int nodes) { Error(Format(kLeftForOthers, nodes)); }

// The flush is inside the lock, so a line is out before another thread begins its own.
void PollProgress::Error(const std::string& text) {
  std::lock_guard lock(mutex_);
  std::fprintf(err_, "talvarc-cli: %s\n", text.c_str());
  std::fflush(err_);
}

}  // namespace talvik::cli
