/*
 * Writes the state of a meter link as lines of text for a debug view: the first response bytes,
 * the session's counters and results, and the float inside the response. DebugViewLines fixes the
 * order of the lines and leaves the float's form to DebugViewNumber, which picks fixed or exponent
 * notation by size.
 */
#include "debug_view.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exchange.h"
#include "text_format.h"

namespace talvik {

namespace {
constexpr int kViewedBytes = 12;
constexpr int kSignificantDigits = 10;
constexpr double kFixedLimit = 1e10;  // 11 integer digits and more
}  // namespace

std::string DebugViewNumber(float value, char separator) {
  const double v = value;
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  // Rounding to ten significant digits comes first, so that both forms below start from the same
  // rounded value.
  std::snprintf(buf, sizeof buf, "%.*E", kSignificantDigits - 1, v);
  const double rounded = std::strtod(buf, nullptr);
  // Only large values get an exponent; tiny ones stay fixed. The limit itself is already past it:
  // 1e10 gives 1.000000000E+10, then 1E+10.
  if (std::fabs(rounded) < kFixedLimit) return FormatFixed(rounded, 0, 4, separator);
  // Exponent form: the mantissa without its trailing zeros.
  std::string text = buf;
  const std::size_t e = text.find('E');
  std::string mantissa = text.substr(0, e);
  while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
  if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  // Done after the trimming, which looks for a point. With a comma, 17179869184 becomes
  // 1,717986918E+10.
  for (char& c : mantissa) {
    if (c == '.') c = separator;
  }
  return mantissa + text.substr(e);
}

std::vector<std::string> DebugViewLines(const MeterLink& link, char separator) {
  std::vector<std::string> lines;
  const auto& bytes = link.response.bytes;
  // Shown whatever length was received, so the response buffer must hold at least 12 bytes.
  for (int i = 0; i < kViewedBytes; ++i) lines.push_back(std::to_string(bytes[static_cast<std::size_t>(i)]));
  lines.push_back("l=" + std::to_string(link.session.expectedResponseLength));
  lines.push_back("r=" + std::to_string(link.session.receiveReportWord));
  float f = 0;
  // Takes bytes 5 to 8, copied because a float may not be read from an unaligned address. The
  // bytes 0, 0, 128, 63 give 1.0.
  std::memcpy(&f, &bytes[5], sizeof f);  // the line's byte order is the PC's: least significant first
  lines.push_back("f=" + DebugViewNumber(f, separator));
  lines.push_back("ret=" + std::to_string(link.session.lastReceiveResult));
  lines.push_back("kc__=" + std::to_string(link.session.lastSum));
  // What the link learned of the meter's echo, once there is anything.
  const EchoLearning& e = link.session.echo;
  const std::string echoed = EchoedBytesText(e);
  // Without any echo the list ends at 17 lines; otherwise three more follow.
  if (echoed != "-" || e.rejectedAnswers != 0 || link.session.line.Echoes()) {
    lines.push_back("echo=" + echoed);
    lines.push_back("rej=" + std::to_string(e.rejectedAnswers));
    lines.push_back("line=" + std::to_string(link.session.line.Echoes() ? 1 : 0) + " skipped=" + std::to_string(e.echoesSkipped) +
                    " taken=" + std::to_string(e.echoesTaken));
  }
  return lines;
}

}  // namespace talvik
