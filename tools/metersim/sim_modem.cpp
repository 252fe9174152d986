/*
 * Plays a modem as a state machine driven by bytes and by time. Feed takes what the computer
 * sends: in the command state it builds AT lines and runs them, in the data state it passes the
 * bytes on to the meter, and while dialling it drops them. Whatever must happen later, such as the
 * end of a dial, the "+++" escape or the far end's hang-up, is kept as a deadline; the caller asks
 * NextDeadline how long to wait and then calls OnTime. No clock is read here, so the nowMs values
 * passed in must all come from one time base. Output leaves only through the hooks.
 */
#include "sim_modem.h"

#include <algorithm>

#include <cctype>
#include <cstdio>
#include <utility>

namespace metersim {

namespace {

struct ResultText {
  const char* verbose;
  const char* numeric;
};
// Indexed by SimModem::Result.
constexpr ResultText kResults[] = {
    {"OK", "0"}, {"CONNECT 9600", "1"}, {"RING", "2"}, {"NO CARRIER", "3"}, {"ERROR", "4"}};

// Highest accepted argument of the basic one-letter commands; missing letters are unknown.
struct BasicCommand {
  char letter;
  int maxArgument;
};
// L3 is accepted and L4 is an ERROR. Letters without a case of their own in RunCommands, such as
// L, M or X, are accepted and change nothing. D, S and the prefixed commands are handled before
// this table is searched.
constexpr BasicCommand kBasic[] = {{'E', 1}, {'V', 1}, {'Q', 1}, {'L', 3}, {'M', 3}, {'X', 4},
                                   {'H', 1}, {'Z', 1}, {'I', 9}, {'O', 1}, {'A', 0}, {'P', 0},
                                   {'T', 0}, {'B', 1}, {'W', 2}, {'N', 1}, {'Y', 1}, {'C', 1}};

// Answers to a few extended queries a GSM modem is commonly asked.
struct ExtendedAnswer {
  const char* command;
  const char* answer;
};
// Matched against the whole upper-cased command, so "+csq" gets its answer while "+CSQ=1" gets no
// information text.
constexpr ExtendedAnswer kExtended[] = {{"+CSQ", "+CSQ: 20,0"},      {"+CREG?", "+CREG: 0,1"},
                                        {"+IPR?", "+IPR: 9600"},     {"+CBST?", "+CBST: 7,0,1"},
                                        {"+CGMI", "TALVIK"},         {"+CGMM", "METERSIM GSM"},
                                        {"+CPIN?", "+CPIN: READY"}};

// Counts the leading "AT" too, which leaves 198 characters for the commands.
constexpr std::size_t kMaxLine = 200;

// Keeps a transcript entry on one line: a byte outside 0x20..0x7E is written in hex, so 0x08
// becomes \x08.
std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

SimModem::SimModem(ModemOptions options, Hooks hooks) : options_(options), hooks_(std::move(hooks)) {
  ResetSettings();
}

// Used at construction, by Z and by &F. A call that is up and its hang-up deadline are left alone.
// The registers must be filled before the first line arrives, because FeedCommand takes the line
// end from S3 and the backspace character from S5.
void SimModem::ResetSettings() {
  echo_ = true;
  verbose_ = true;
  quiet_ = false;
  sRegisters_.fill(0);
  sRegisters_[2] = '+';
  sRegisters_[3] = '\r';
  sRegisters_[4] = '\n';
  sRegisters_[5] = 8;
  sRegisters_[12] = 50;
}

void SimModem::Echo(const std::string& s) {
  if (echo_) hooks_.toLine(s);
}

void SimModem::SendResult(Result r) {
  const ResultText& t = kResults[static_cast<int>(r)];
  hooks_.log(std::string("AT< ") + (verbose_ ? t.verbose : t.numeric));
  // The log entry is written before this test, so a quiet modem still shows its results in the
  // transcript.
  if (quiet_) return;
  hooks_.toLine(verbose_ ? std::string("\r\n") + t.verbose + "\r\n" : std::string(t.numeric) + "\r");
}

void SimModem::SendInfo(const std::string& text) {
  hooks_.log("AT< " + text);
  hooks_.toLine(verbose_ ? "\r\n" + text + "\r\n" : text + "\r\n");
}

// Entering counts as input, so the silence needed before "+++" is measured from here: with a guard
// of 1000 ms, a plus 400 ms after CONNECT does not start an escape.
void SimModem::EnterData(std::int64_t nowMs) {
  state_ = State::Data;
  lastInputMs_ = nowMs;
  plusCount_ = 0;
  escapeDue_.reset();
}

void SimModem::Feed(const std::uint8_t* data, std::size_t n, std::int64_t nowMs) {
  std::string toMeter;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = data[i];
    // The state is tested for each byte because a command line ending inside this buffer can
    // change it: bytes after a dial are dropped, bytes after a successful ATO go to the meter.
    if (state_ == State::Dialling) continue;  // keystrokes while dialling are not taken
    if (state_ == State::Command) {
      FeedCommand(c, nowMs);
      continue;
    }
    // Data mode: everything goes to the meter; "+++" framed by silence escapes.
    if (c == '+') {
      if (plusCount_ == 0) {
        // The first plus counts only after guardMs of silence, the next two only within guardMs of
        // the one before. With a guard of 1000 and the last input at 5000, pluses at 6000, 6100
        // and 6200 set the escape for 7200. Any further byte before then, a fourth plus included,
        // cancels it. The pluses themselves still reach the meter.
        plusCount_ = nowMs - lastInputMs_ >= options_.guardMs ? 1 : 0;
      } else if (plusCount_ < 3 && nowMs - lastPlusMs_ < options_.guardMs) {
        ++plusCount_;
      } else {
        plusCount_ = 0;
      }
      lastPlusMs_ = nowMs;
      if (plusCount_ == 3) {
        escapeDue_ = nowMs + options_.guardMs;
      } else {
        escapeDue_.reset();
      }
    } else {
      plusCount_ = 0;
      escapeDue_.reset();
    }
    lastInputMs_ = nowMs;
    toMeter += static_cast<char>(c);
  }
  if (!toMeter.empty()) {
    hooks_.toMeter(reinterpret_cast<const std::uint8_t*>(toMeter.data()), toMeter.size(), nowMs);
  }
}

void SimModem::FeedCommand(std::uint8_t c, std::int64_t nowMs) {
  if (!inLine_) {
    // A line begins with "AT" (or "at"); what comes before is line noise.
    if (pendingA_ && (c == 'T' || c == 't')) {
      inLine_ = true;
      overflow_ = false;
      line_.assign({pendingA_, static_cast<char>(c)});
      pendingA_ = 0;
      Echo(line_);
      return;
    }
    // Remembers the letter as typed, so the echo, held back until the T arrives, returns the same
    // case. In "AAT" the second A replaces the first and the line still starts.
    pendingA_ = (c == 'A' || c == 'a') ? static_cast<char>(c) : 0;
    return;
  }
  if (c == static_cast<std::uint8_t>(sRegisters_[3])) {
    Echo(std::string(1, static_cast<char>(c)));
    inLine_ = false;
    std::string line;
    line.swap(line_);
    HandleLine(line, nowMs);
    return;
  }
  Echo(std::string(1, static_cast<char>(c)));
  if (c == '\n') return;
  if (c == static_cast<std::uint8_t>(sRegisters_[5])) {
    // The "AT" cannot be erased, which keeps the substr(2) in HandleLine within the string.
    if (line_.size() > 2) line_.pop_back();
    return;
  }
  if (line_.size() >= kMaxLine) {
    // The rest of the line is still read up to its end character; HandleLine then answers ERROR
    // without running the part that was kept.
    overflow_ = true;
    return;
  }
  line_ += static_cast<char>(c);
}

void SimModem::HandleLine(const std::string& line, std::int64_t nowMs) {
  hooks_.log("AT> " + Printable(line));
  if (overflow_) {
    SendResult(Result::Error);
    return;
  }
  const std::optional<Result> r = RunCommands(line.substr(2), nowMs);
  if (r) SendResult(*r);
}

// Commands run from left to right and take effect at once, so "E0L9" turns the echo off and then
// fails on L9. An empty body is a plain "AT" and gives OK.
std::optional<SimModem::Result> SimModem::RunCommands(const std::string& body, std::int64_t nowMs) {
  // Moves i past the digits, or leaves it and returns the fallback if there are none. The cap
  // prevents int overflow on long digit strings, which are still consumed whole.
  auto number = [&](std::size_t& i, int fallback) {
    if (i >= body.size() || !std::isdigit(static_cast<unsigned char>(body[i]))) return fallback;
    int v = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) {
      v = v * 10 + (body[i] - '0');
      if (v > 100000) v = 100000;
      ++i;
    }
    return v;
  };
  std::size_t i = 0;
  while (i < body.size()) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(body[i])));
    if (c == ' ') {
      ++i;
      continue;
    }
    if (c == 'D') {
      // The rest of the line is the number; blanks (the dialler pads its line) are ignored.
      std::string dial;
      for (char d : body.substr(i + 1))
        if (d != ' ' && d != '\t') dial += d;
      // A call that was escaped from but not ended with H still counts as up and refuses a new
      // dial.
      if (dial.empty() || callUp_) return Result::Error;
      if (dial.back() == ';') return Result::Ok;  // voice call: nothing to connect
      state_ = State::Dialling;
      dialDue_ = nowMs + options_.connectDelayMs;
      dialFails_ = options_.noCarrier || std::find(options_.noCarrierNumbers.begin(), options_.noCarrierNumbers.end(),
                                                   dial) != options_.noCarrierNumbers.end();
      // No result yet: OnTime sends CONNECT or NO CARRIER once dialDue_ is reached.
      return std::nullopt;
    }
    if (c == 'S') {
      ++i;
      const int reg = number(i, -1);
      if (reg < 0 || reg > 255) return Result::Error;
      if (i < body.size() && body[i] == '=') {
        ++i;
        // Kept to one byte, so S3=300 stores 44; "S3=" without digits stores 0.
        sRegisters_[reg] = number(i, 0) & 0xFF;
      } else if (i < body.size() && body[i] == '?') {
        ++i;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%03d", sRegisters_[reg]);
        SendInfo(buf);
      }
      continue;
    }
    if (c == '&' || c == '\\' || c == '%') {
      if (i + 1 >= body.size() || !std::isalpha(static_cast<unsigned char>(body[i + 1]))) return Result::Error;
      const char sub = static_cast<char>(std::toupper(static_cast<unsigned char>(body[i + 1])));
      i += 2;
      // Called only to step over the argument.
      number(i, 0);
      if (c == '&' && sub == 'F') ResetSettings();
      continue;
    }
    if (c == '+' || c == '*' || c == '#' || c == '^') {
      // An extended command runs to the next semicolon, so "+CSQ;+CREG?" gives two answers and one
      // final OK. One that is not in the table is passed over without an error.
      std::size_t end = body.find(';', i);
      if (end == std::string::npos) end = body.size();
      std::string ext;
      for (char e : body.substr(i, end - i)) ext += static_cast<char>(std::toupper(static_cast<unsigned char>(e)));
      for (const ExtendedAnswer& a : kExtended)
        if (ext == a.command) SendInfo(a.answer);
      i = end < body.size() ? end + 1 : end;
      continue;
    }
    const BasicCommand* basic = nullptr;
    for (const BasicCommand& b : kBasic)
      if (b.letter == c) basic = &b;
    if (!basic) return Result::Error;
    ++i;
    const int arg = number(i, 0);
    if (arg > basic->maxArgument) return Result::Error;
    switch (c) {
      case 'E': echo_ = arg == 1; break;
      case 'V': verbose_ = arg == 1; break;
      case 'Q': quiet_ = arg == 1; break;
      case 'Z': ResetSettings(); break;
      case 'I': SendInfo("TALVIK METERSIM GSM MODEM"); break;
      case 'H':
        if (arg == 0) {
          callUp_ = false;
          hangupDue_.reset();
        }
        break;
      case 'A': return Result::NoCarrier;  // no call is ringing
      case 'O':
        // The escape leaves callUp_ set, which is what lets O return to the same call.
        if (!callUp_) return Result::NoCarrier;
        EnterData(nowMs);
        return Result::Connect;
      default: break;
    }
  }
  return Result::Ok;
}

// OnTime clears each deadline it handles, so one that has passed is not reported again.
std::optional<std::int64_t> SimModem::NextDeadline() const {
  std::optional<std::int64_t> next;
  for (const auto& d : {dialDue_, escapeDue_, hangupDue_})
    if (d && (!next || *d < *next)) next = d;
  return next;
}

void SimModem::OnTime(std::int64_t nowMs) {
  if (dialDue_ && nowMs >= *dialDue_) {
    dialDue_.reset();
    if (dialFails_) {
      state_ = State::Command;
      SendResult(Result::NoCarrier);
    } else {
      callUp_ = true;
      if (options_.hangupAfterMs > 0) hangupDue_ = nowMs + options_.hangupAfterMs;
      EnterData(nowMs);
      SendResult(Result::Connect);
    }
  }
  if (escapeDue_ && nowMs >= *escapeDue_) {
    escapeDue_.reset();
    plusCount_ = 0;
    state_ = State::Command;
    inLine_ = false;
    pendingA_ = 0;
    hooks_.log("AT> +++");
    SendResult(Result::Ok);
  }
  // Also applies after an escape to command mode, where it discards a half-typed line. Clearing
  // the escape keeps a late OK from following the NO CARRIER.
  if (hangupDue_ && nowMs >= *hangupDue_) {
    hangupDue_.reset();
    callUp_ = false;
    escapeDue_.reset();
    state_ = State::Command;
    inLine_ = false;
    SendResult(Result::NoCarrier);
  }
}

}  // namespace metersim
