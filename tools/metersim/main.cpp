// metersim: a simulated heat meter on a pseudo-terminal (or a given device),
// optionally behind a simulated GSM modem. See README.md for the options.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "sim_model.h"
#include "sim_options.h"
#include "simulator.h"
#include "tcp_front.h"

namespace {

using metersim::Fail;
using metersim::Faults;
using metersim::Options;
using metersim::Simulator;

// Written by the handler and passed to Simulator::Run by main; volatile sig_atomic_t is a type a
// handler may store to while the main code reads it.
volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

#ifndef METERSIM_VERSION
#define METERSIM_VERSION "0"
#endif
const char kVersion[] = METERSIM_VERSION;

const char kUsage[] =
    "Использование: metersim [--device ПУТЬ] [--link ПУТЬ] [--config ФАЙЛ] [--set СТРОКА]...\n"
    "                [--transcript ФАЙЛ] [--address N] [--strict-address]\n"
    "                [--fault silent|drop=P|garble=P|late[=P]|double=P|echo|split|noise|foreign-address]...\n"
    "                [--seed N] [--late-ms N] [--answer-delay-ms N] [--exit-after N]\n"
    "                [--queue-delay-ms N] [--silent-after N]\n"
    "                [--modem] [--connect-delay-ms N] [--guard-ms N] [--no-carrier]\n"
    "                [--hangup-after-ms N] [--no-carrier-number НОМЕР]...\n"
    "                [--tcp-listen ПОРТ [--drop-connection-after N] [--garble-connections N]]\n"
    "                [--print-line]\n"
    "       metersim --help | --version\n"
    "Симулятор теплосчетчика ТАЛВИК на псевдотерминале (--link: ссылка на него, например\n"
    "<корень>/com1), на устройстве (--device) или за TCP-сервером на 127.0.0.1 (--tcp-listen;\n"
    "0 — любой свободный порт). Где он, сообщается одной строкой в stderr; --print-line\n"
    "вместо нее пишет в stdout строку «PTY <путь>» или «TCP <адрес:порт>» для программ.\n"
    "Подробно: /usr/share/doc/talvik-tools/ (руководство, раздел «Симулятор прибора»).\n";

long long NumberArg(const std::string& option, const std::string& text, long long lo, long long hi) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end || errno || v < lo || v > hi) Fail(option + ": неверное число «" + text + "»");
  return v;
}

double Probability(const std::string& kind, const std::string& text) {
  if (text.empty()) return 0.5;
  char* end = nullptr;
  const double p = std::strtod(text.c_str(), &end);
  if (*end || !(p >= 0 && p <= 1)) Fail("--fault " + kind + ": P — от 0 до 1");
  return p;
}

void AddFault(Faults& f, const std::string& faultText) {
  const std::size_t eq = faultText.find('=');
  const std::string kind = faultText.substr(0, eq);
  const std::string arg = eq == std::string::npos ? "" : faultText.substr(eq + 1);
  if (kind == "silent") f.silent = true;
  else if (kind == "drop") f.drop = Probability(kind, arg);
  else if (kind == "garble") f.garble = Probability(kind, arg);
  else if (kind == "late") f.late = arg.empty() ? 1.0 : Probability(kind, arg);
  else if (kind == "double") f.twice = Probability(kind, arg);
  else if (kind == "echo") f.echo = true;
  else if (kind == "split") f.split = true;
  else if (kind == "noise") f.noise = true;
  else if (kind == "foreign-address") f.foreignAddress = true;
  else Fail("неизвестная неисправность «" + faultText + "»");
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail(a + ": нет значения");
      return argv[++i];
    };
    if (a == "--device") o.device = value();
    else if (a == "--link") o.link = value();
    else if (a == "--config") o.configFiles.push_back(value());
    else if (a == "--set") o.sets.push_back(value());
    else if (a == "--transcript") o.transcript = value();
    else if (a == "--address") o.address = static_cast<int>(NumberArg(a, value(), 0, 255));
    else if (a == "--strict-address") o.strictAddress = true;
    else if (a == "--fault") AddFault(o.faults, value());
    else if (a == "--seed") o.seed = static_cast<std::uint32_t>(NumberArg(a, value(), 0, 0xFFFFFFFFLL));
    else if (a == "--late-ms") o.lateMs = NumberArg(a, value(), 0, 600000);
    else if (a == "--answer-delay-ms") o.answerDelayMs = NumberArg(a, value(), 0, 600000);
    else if (a == "--queue-delay-ms") o.queueDelayMs = NumberArg(a, value(), 1, 600000);
    else if (a == "--silent-after") o.silentAfterAnswers = NumberArg(a, value(), 1, 1000000000);
    else if (a == "--exit-after") o.exitAfterRequests = NumberArg(a, value(), 1, 1000000000);
    else if (a == "--modem") o.modem = true;
    else if (a == "--connect-delay-ms") o.tcp.connectDelayMs = o.modemOptions.connectDelayMs = NumberArg(a, value(), 0, 600000);
    else if (a == "--tcp-listen") o.tcpListen = static_cast<int>(NumberArg(a, value(), 0, 65535));
    else if (a == "--drop-connection-after") o.tcp.dropAfterRequests = static_cast<long>(NumberArg(a, value(), 0, 1 << 30));
    else if (a == "--garble-connections") o.tcp.garbleConnections = static_cast<long>(NumberArg(a, value(), 1, 1 << 30));
    else if (a == "--guard-ms") o.modemOptions.guardMs = NumberArg(a, value(), 0, 60000);
    else if (a == "--no-carrier") o.modemOptions.noCarrier = true;
    else if (a == "--no-carrier-number") o.modemOptions.noCarrierNumbers.push_back(value());
    else if (a == "--print-line") o.printLine = true;
    else if (a == "--hangup-after-ms") o.modemOptions.hangupAfterMs = NumberArg(a, value(), 0, 86400000);
    else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      std::exit(0);
    } else if (a == "--version") {
      std::cout << "metersim " << kVersion << "\n";
      std::exit(0);
    } else Fail("неизвестный параметр «" + a + "»; список: metersim --help");
  }
  if (o.tcpListen >= 0 && (!o.device.empty() || !o.link.empty() || o.modem))
    Fail("--tcp-listen не сочетается с --device, --link и --modem");
  if (o.tcp.dropAfterRequests >= 0 && o.tcpListen < 0) Fail("--drop-connection-after только вместе с --tcp-listen");
  if (o.tcp.garbleConnections > 0 && o.tcpListen < 0) Fail("--garble-connections только вместе с --tcp-listen");
  o.tcp.port = o.tcpListen;
  return o;
}

void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;  // not a terminal (a FIFO, a file): nothing to set
  cfmakeraw(&t);
  // A blocking read returns as soon as one byte is there, with no timer running.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

void LoadOverrides(metersim::MeterModel& model, const Options& o) {
  std::string error;
  for (const std::string& file : o.configFiles) {
    std::ifstream in(file);
    if (!in) Fail("не удается прочитать файл настроек «" + file + "»");
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!model.ApplyOverride(line, error)) Fail(file + ":" + std::to_string(n) + ": " + error);
    }
  }
  for (const std::string& line : o.sets)
    if (!model.ApplyOverride(line, error)) Fail("--set: " + error);
}

// The link is ours to replace only when it is a link.
void MakeLink(const std::string& link, const std::string& target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path(link);
  if (fs::is_symlink(fs::symlink_status(path, ec))) fs::remove(path, ec);
  else if (fs::exists(fs::symlink_status(path, ec))) Fail("--link: «" + link + "» уже есть и это не символическая ссылка");
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  fs::create_symlink(target, path, ec);
  if (ec) Fail("--link: " + ec.message());
}

// Removes the link only while it still points at our own line; one that has since been pointed
// elsewhere stays.
void RemoveLink(const std::string& link, const std::string& target) {
  std::error_code ec;
  if (std::filesystem::is_symlink(link, ec) && std::filesystem::read_symlink(link, ec) == target)
    std::filesystem::remove(link, ec);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = ParseOptions(argc, argv);

  // Signals are taken only inside the wait, so none is lost between checks.
  constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
  sigset_t block, waitMask;
  sigemptyset(&block);
  for (int sig : kStopSignals) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &waitMask);
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : kStopSignals) {
    sigdelset(&waitMask, sig);
    sigaction(sig, &sa, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);

  int fd = -1;
  int slave = -1;
  std::string path;
  std::optional<metersim::TcpFront> front;
  if (o.tcpListen >= 0) {
    // The meter's line is one end of a socket pair; the front relays the
    // other end to the TCP client of the moment.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) Fail(std::string("пара сокетов (socketpair): ") + std::strerror(errno));
    try {
      front.emplace(o.tcp);
    } catch (const std::exception& e) {
      Fail(e.what());
    }
    fd = pair[0];
    slave = pair[1];
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    path = "127.0.0.1:" + std::to_string(front->Port());
  } else if (!o.device.empty()) {
    path = o.device;
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) Fail("не удается открыть «" + path + "»: " + std::strerror(errno));
    MakeRaw(fd);
  } else {
    fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) Fail(std::string("псевдотерминал: ") + std::strerror(errno));
    const char* name = ptsname(fd);
    if (!name) Fail("псевдотерминал: нет имени (ptsname)");
    path = name;
    // Our own slave descriptor stays open for the whole run: it keeps the
    // line up while the client closes and reopens, and makes it raw before
    // anyone else sees it (a fresh one echoes, eats XON/XOFF, maps CR).
    slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) Fail("не удается открыть «" + path + "»: " + std::strerror(errno));
    MakeRaw(slave);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }

  Simulator sim(o, fd);
  LoadOverrides(sim.Model(), o);
  sim.OpenTranscript();
  sim.Start();
  if (!o.link.empty()) MakeLink(o.link, path);

  // For programs, on request, the machine line; for a person, one Russian line.
  if (o.printLine) {
    std::printf("%s %s\n", front ? "TCP" : "PTY", path.c_str());
    std::fflush(stdout);
  } else {
    std::cerr << "metersim: " << (front ? "прибор ждет соединения TCP на " : "прибор на ") << path
              << (o.link.empty() ? "" : " (ссылка " + o.link + ")") << "; остановка: Ctrl+C\n";
  }
  if (front) front->Start(slave);

  const int rc = sim.Run(waitMask, gStop);
  front.reset();  // the relay ends before its line closes

  if (!o.link.empty()) RemoveLink(o.link, path);
  if (slave >= 0) close(slave);
  close(fd);
  return rc;
}
