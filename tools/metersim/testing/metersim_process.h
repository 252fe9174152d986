#pragma once
// Runs the built metersim for the length of a test: started in the
// constructor, always ended (SIGTERM, then SIGKILL) and reaped.
#include <sys/types.h>

#include <string>
#include <vector>

namespace talvik::testing {

class MeterSimProcess {
 public:
  // Starts metersim with these arguments and waits at most 10 s for its
  // "PTY <path>" line (or "TCP <host:port>" with --tcp-listen); throws
  // std::runtime_error otherwise.
  explicit MeterSimProcess(std::vector<std::string> args = {});
  ~MeterSimProcess();
  MeterSimProcess(const MeterSimProcess&) = delete;
  MeterSimProcess& operator=(const MeterSimProcess&) = delete;

  // The device the simulator serves (the pty slave, or the --device path).
  const std::string& DevicePath() const { return devicePath_; }
  // With --tcp-listen: "127.0.0.1:PORT" and the port; empty and 0 otherwise.
  const std::string& TcpAddress() const { return tcpAddress_; }
  int TcpPort() const;
  // Ends the simulator now (idempotent); the destructor calls it.
  void Stop();
  // $METERSIM_BINARY when set, else the metersim built with this library.
  static std::string BinaryPath();

 private:
  pid_t pid_ = -1;
  std::string devicePath_;
  std::string tcpAddress_;
};

}  // namespace talvik::testing
