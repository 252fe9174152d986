#pragma once
// metersim as a serial-device server in "TCP server" mode: a listening
// socket on 127.0.0.1 and one client at a time, whose bytes go to the
// meter's line and back. The meter stays when a client goes, as a meter
// behind a real converter does; answers for a client that is gone are lost.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace metersim {

struct TcpFrontOptions {
  int port = 0;                    // 0: a free port the system picks
  std::int64_t connectDelayMs = 0; // a new client waits this long before it is served
  long dropAfterRequests = -1;     // close a connection when its request N+1 arrives; -1 never
  long garbleConnections = 0;      // the first N connections hear every answer byte inverted
};

class TcpFront {
 public:
  // Listens at once (throws std::runtime_error naming why it cannot).
  explicit TcpFront(TcpFrontOptions options);
  ~TcpFront();
  TcpFront(const TcpFront&) = delete;
  TcpFront& operator=(const TcpFront&) = delete;

  int Port() const { return port_; }
  // Relays between the client and lineFd (the meter's end of its line) on a
  // thread of its own until the destructor.
  void Start(int lineFd);

 private:
  void Run();
  void Serve(int client);

  TcpFrontOptions o_;
  int listenFd_ = -1;
  int port_ = 0;
  int lineFd_ = -1;
  long served_ = 0;  // connections accepted so far
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace metersim
