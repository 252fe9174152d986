/*
 * Runs the simulator as a child process for a test. The constructor starts it and waits on a pipe
 * for its first output line, which gives either a device path or a TCP address, so a constructed
 * object is ready to connect to. Stop ends the child and reaps it, from the destructor or when the
 * start fails.
 */
#include "metersim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace talvik::testing {

namespace {

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The constructor's error text says 10 s, so change both together.
constexpr long long kStartTimeoutMs = 10000;
constexpr long long kTermGraceMs = 2000;

}  // namespace

std::string MeterSimProcess::BinaryPath() {
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv("METERSIM_BINARY"); env && *env) return env;
  return METERSIM_BINARY_PATH;
}

MeterSimProcess::MeterSimProcess(std::vector<std::string> args) {
  const std::string binary = BinaryPath();
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("metersim: pipe failed");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  static char printLine[] = "--print-line";  // where it is, on the pipe read below
  argv.push_back(printLine);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("metersim: fork failed");
  }
  if (pid_ == 0) {
    // A test that dies without its destructor must not leave the simulator behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come; the changed parent
    // id shows it.
    if (getppid() != parent) _exit(127);
    dup2(out[1], STDOUT_FILENO);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held this end open, read would not report the end of the pipe if the child
  // died early.
  close(out[1]);

  std::string text;
  const long long deadline = NowMs() + kStartTimeoutMs;
  bool ok = false;
  while (!ok) {
    const long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;  // it ended before saying where it is
    // The line may come in several reads, so they are joined until a newline turns up.
    text.append(buf, static_cast<std::size_t>(n));
    const std::size_t nl = text.find('\n');
    if (nl != std::string::npos) {
      const std::string line = text.substr(0, nl);
      if (line.rfind("PTY ", 0) == 0) {
        devicePath_ = line.substr(4);
        ok = true;
      } else if (line.rfind("TCP ", 0) == 0) {
        tcpAddress_ = line.substr(4);
        ok = true;
      } else {
        break;
      }
    }
  }
  close(out[0]);  // it writes nothing more; it ignores SIGPIPE anyway
  if (!ok) {
    // The destructor does not run when a constructor throws, so the child is ended here.
    Stop();
    throw std::runtime_error("metersim did not report its device within 10 s (" + binary + ")");
  }
}

MeterSimProcess::~MeterSimProcess() { Stop(); }

int MeterSimProcess::TcpPort() const {
  const std::size_t colon = tcpAddress_.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(tcpAddress_.c_str() + colon + 1);
}

void MeterSimProcess::Stop() {
  // Makes a second call harmless, and keeps -1 away from kill, which would signal every process it
  // may.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const long long deadline = NowMs() + kTermGraceMs;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      pid_ = -1;
      return;
    }
    if (NowMs() >= deadline) break;
    usleep(10000);
  }
  kill(pid_, SIGKILL);
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace talvik::testing
