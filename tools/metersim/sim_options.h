#pragma once
// What the command line asks of the simulator: the line's faults, the
// meter's address and overrides, the modem in front of it, or the TCP
// server in front of it.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "sim_modem.h"
#include "tcp_front.h"

namespace metersim {

struct Faults {
  bool silent = false;
  double drop = 0;
  double garble = 0;
  double late = 0;  // 1 (plain "late"): every answer, with no draw
  double twice = 0;  // the answer sent again 50 ms later
  bool echo = false; // the line sends every byte back as it arrives (RS-485)
  bool split = false;
  bool noise = false;
  bool foreignAddress = false;
};

struct Options {
  std::string device;
  std::string link;
  std::vector<std::string> configFiles;
  std::vector<std::string> sets;
  std::string transcript;
  int address = 1;
  bool strictAddress = false;
  Faults faults;
  std::uint32_t seed = 1;
  bool modem = false;
  bool printLine = false;  // "PTY <path>" or "TCP <address>" on stdout, for programs
  metersim::ModemOptions modemOptions;
  std::int64_t lateMs = 3200;
  std::int64_t answerDelayMs = 0;  // a real meter's time to answer
  // A meter that works off its requests one at a time, this long each,
  // the others waiting in turn (0: every request at once).
  std::int64_t queueDelayMs = 0;
  long long silentAfterAnswers = 0;  // no answer after this many, the line kept open (0: never)
  long long exitAfterRequests = 0;  // the line goes away after this many requests (0: never)
  int tcpListen = -1;              // a port on 127.0.0.1 instead of a pseudo-terminal
  metersim::TcpFrontOptions tcp;
};

// A bad option or a line that cannot be served: one line on stderr, exit 2.
[[noreturn]] inline void Fail(const std::string& why) {
  std::cerr << "metersim: " << why << "\n";
  std::exit(2);
}

}  // namespace metersim
