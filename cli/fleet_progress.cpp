/*
 * Prints the progress of a run over many nodes on two streams: tables and JSON records go to out_,
 * while node lines, errors and the bar go to err_. Each public method holds mutex_ for its whole
 * body, and ClearBar and DrawBar count on that lock being held already. The bar ends without a
 * newline, so a message on err_ goes between ClearBar and DrawBar and is then flushed.
 */
#include "fleet_progress.h"

#include "job_records.h"

#include <QJsonDocument>
#include <QString>

#include "utf8_cut.h"

namespace talvik::cli {

namespace {

constexpr int kBarWidth = 30;
// A node's name (or line) in a line of its own is cut to this many bytes, at a character's start.
constexpr std::size_t kNameBytes = 240;
const char kEndLine[] = "Узел %d (%s), %s: заданий %d, сбоев обмена %d, %.1f с: %s";
const char kRetrySoon[] = "; повтор в конце";
const char kSkipped[] = "Узел %d (%s): %s";
const char kBar[] = "\r[%s] узлов %d из %d, %lld с ";
const char kClearLine[] = "\r\033[K";
const char kErrorLine[] = "talvarc-cli: %s\n";
const char kTableHead[] = "Узел %d (%s):\n";

}  // namespace

std::string NodeEndLine(const NodeResult& r, bool retry) {
  const SessionOutcome& o = r.outcome;
  char text[1280];
  // The three texts are limited to 240, 240 and 480 bytes, 960 together, which leaves 320 of the
  // buffer for the fixed words and the numbers. Raise kNameBytes only together with the buffer, or
  // snprintf cuts the end of the line.
  std::snprintf(text, sizeof text, kEndLine, r.node, CutUtf8(r.name, kNameBytes).c_str(),
                CutUtf8(r.line, kNameBytes).c_str(), o.jobsDone, o.failures, o.seconds,
                (retry ? InlineClause(NodeResultText(r), kNameBytes * 2) : CutUtf8(NodeResultText(r), kNameBytes * 2))
                    .c_str());
  return std::string(text) + (retry ? kRetrySoon : "");
}

QJsonObject NodeRecord(const NodeResult& r, bool retry, const QJsonArray& jobs) {
  const SessionOutcome& o = r.outcome;
  return QJsonObject{{QStringLiteral("job"), QStringLiteral("node")},
                     {QStringLiteral("node"), r.node},
                     {QStringLiteral("name"), QString::fromStdString(r.name)},
                     {QStringLiteral("line"), QString::fromStdString(r.line)},
                     {QStringLiteral("attempt"), r.attempts},
                     {QStringLiteral("serial"), QString::fromStdString(o.serial)},
                     {QStringLiteral("jobs"), jobs},
                     {QStringLiteral("failures"), o.failures},
                     {QStringLiteral("seconds"), o.seconds},
                     {QStringLiteral("exitCode"), o.exitCode},
                     {QStringLiteral("message"), JsonText(o.message)},
                     {QStringLiteral("retry"), retry}};
}

FleetProgress::FleetProgress(ProgressStyle style, std::FILE* err, std::FILE* out, bool json, int nodes)
    : style_(style), err_(err), out_(out), json_(json), total_(nodes), startMs_(MonotonicMs()) {}

void FleetProgress::NodeEnded(const NodeResult& r, bool retry, const QJsonArray& jobs, const std::string& currentTable) {
  std::lock_guard lock(mutex_);
  // A node to be retried ends a second time, so it is counted only then. ended_ must not pass
  // total_: DrawBar would get a negative count of dots.
  if (!retry) ++ended_;
  if (!currentTable.empty()) {
    std::fprintf(out_, kTableHead, r.node, CutUtf8(r.name, kNameBytes).c_str());
    std::fputs(currentTable.c_str(), out_);
    std::fflush(out_);
  }
  if (json_) {
    std::fprintf(out_, "%s\n", QJsonDocument(NodeRecord(r, retry, jobs)).toJson(QJsonDocument::Compact).constData());
    std::fflush(out_);
  }
  // Quiet silences err_ alone, so the table and the JSON record are written before this return.
  if (style_ == ProgressStyle::Quiet) return;
  ClearBar();
  std::fprintf(err_, "%s\n", NodeEndLine(r, retry).c_str());
  DrawBar();
  std::fflush(err_);
}

void FleetProgress::Skipped(const NodeResult& r) {
  std::lock_guard lock(mutex_);
  ++ended_;
  if (json_) {
    std::fprintf(out_, "%s\n", QJsonDocument(NodeRecord(r, false, {})).toJson(QJsonDocument::Compact).constData());
    std::fflush(out_);
  }
  if (style_ == ProgressStyle::Quiet) return;
  ClearBar();
  std::fprintf(err_, kSkipped, r.node, CutUtf8(r.name, kNameBytes).c_str(), r.outcome.message.c_str());
  std::fputc('\n', err_);
  DrawBar();
  std::fflush(err_);
}

void FleetProgress::Error(const std::string& text) {
  std::lock_guard lock(mutex_);
  ClearBar();
  std::fprintf(err_, kErrorLine, text.c_str());
  DrawBar();
  std::fflush(err_);
}

void FleetProgress::Tick() {
  std::lock_guard lock(mutex_);
  // No ClearBar is needed: the count and the seconds only grow, so the new bar covers the old one
  // from the carriage return on.
  DrawBar();
  std::fflush(err_);
}

void FleetProgress::Finish() {
  std::lock_guard lock(mutex_);
  ClearBar();
  std::fflush(err_);
}

void FleetProgress::ClearBar() {
  // Keeps the escape sequence out of err_ when no bar was drawn, as when the output is not a
  // terminal.
  if (!barShown_) return;
  std::fputs(kClearLine, err_);
  barShown_ = false;
}

void FleetProgress::DrawBar() {
  if (style_ != ProgressStyle::Bar) return;
  // Integer division rounds down: 7 of 20 nodes give 7 * 30 / 20 = 10 marks and 20 dots. A run of
  // no nodes shows a full bar instead of dividing by zero.
  const int filled = total_ > 0 ? ended_ * kBarWidth / total_ : kBarWidth;
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  std::fprintf(err_, kBar, bar.c_str(), ended_, total_, static_cast<long long>((MonotonicMs() - startMs_) / 1000));
  barShown_ = true;
}

}  // namespace talvik::cli
