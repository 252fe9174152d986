/*
 * Reports a job's progress as a redrawn bar, as plain lines or not at all. BeginJob stores the
 * title, the nominal total, the frame counter and the starting values; ProcessMessages redraws the
 * bar from them, and EndJob prints the closing totals. BeginJob has to come before the other two,
 * because counts and times are differences from what it stored.
 */
#include "cli_host.h"

#include "pc_date_time.h"

#include <QDateTime>

#include <algorithm>


namespace talvik::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr std::int64_t kRedrawMs = 100;  // a redraw per attempt would flood a slow terminal

const char kEndFormat[] = "%s: запросов %ld, сбоев обмена %d, %.1f с\n";
// The carriage return without a newline makes each draw overwrite the one before.
const char kBarFormat[] = "\r%s [%s] %ld из %d, осталось %d с ";
const char kStartFormat[] = "%s...\n";
const char kClearLine[] = "\r\033[K";

}  // namespace

void CliHost::BeginJob(const std::string& title, int totalExchanges, std::function<long()> framesSent) {
  title_ = title;
  total_ = totalExchanges;
  framesSent_ = std::move(framesSent);
  // Reads the member because the parameter has just been moved from. With the counter at 120 here
  // and 150 later, Done gives 30.
  framesAtStart_ = framesSent_();
  startMs_ = MonotonicMs();
  lastDrawMs_ = 0;
  if (style_ == ProgressStyle::Lines) std::fprintf(out_, kStartFormat, title_.c_str());
  if (style_ == ProgressStyle::Bar) DrawBar(true);
}

long CliHost::Done() const { return framesSent_ ? framesSent_() - framesAtStart_ : 0; }

void CliHost::EndJob(int failures) {
  const double seconds = static_cast<double>(MonotonicMs() - startMs_) / 1000.0;
  if (style_ == ProgressStyle::Quiet) return;
  if (style_ == ProgressStyle::Bar) std::fputs(kClearLine, out_);  // the closing line takes the bar's place
  std::fprintf(out_, kEndFormat, title_.c_str(), Done(), failures, seconds);
  std::fflush(out_);
}

void CliHost::Note(const std::string& text) {
  if (style_ == ProgressStyle::Quiet) return;
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

// The bar is wiped first, otherwise the warning would run into its text.
void CliHost::Warn(const std::string& text) {
  if (style_ == ProgressStyle::Bar) std::fputs(kClearLine, out_);
  std::fprintf(out_, "talvarc-cli: %s\n", text.c_str());
  if (style_ == ProgressStyle::Bar) DrawBar(true);
  std::fflush(out_);
}

void CliHost::ProcessMessages() {
  if (style_ == ProgressStyle::Bar) DrawBar(false);
}

void CliHost::DrawBar(bool force) {
  const std::int64_t now = MonotonicMs();
  if (!force && now - lastDrawMs_ < kRedrawMs) return;
  lastDrawMs_ = now;
  // Capped at the total: a larger count would make the dot count below negative, which turns huge
  // as a size_t.
  const long done = std::min<long>(Done(), total_);
  // 45 of 120 gives 45 * 30 / 120 = 11 hashes and 19 dots. A zero total shows a full bar instead
  // of dividing by zero.
  const int filled = total_ > 0 ? static_cast<int>(done * kBarWidth / total_) : kBarWidth;
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  const std::int64_t elapsed = now - startMs_;
  // Extrapolates the pace so far: 45 of 120 done in 9000 ms leaves 9000 * 75 / 45 / 1000 = 15 s.
  // Before the first exchange there is no pace, so 0 is shown.
  const int left = done > 0 ? static_cast<int>(elapsed * (total_ - done) / done / 1000) : 0;
  std::fprintf(out_, kBarFormat, title_.c_str(), bar.c_str(), done, total_, left);
  // The bar ends without a newline, so a buffered stream could hold it back.
  std::fflush(out_);
}

PcDateTime CliHost::Now() { return PcNow(); }

char CliHost::DecimalSeparator() { return LocaleDecimalSeparator(); }

}  // namespace talvik::cli
