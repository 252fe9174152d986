// The TCP line against the simulated meter as a serial-device server on
// 127.0.0.1, and against listeners of the test's own that refuse, never
// accept or close: the reads, split segments, the failure kinds, and a
// connection lost in the middle of the exchanges.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <string>
#include <vector>

#include "exchange.h"
#include "metersim_process.h"
#include "port_open_diagnosis.h"
#include "qt_tcp_line.h"

namespace talvik {
namespace {

using testing::MeterSimProcess;

constexpr const char* kLoopback = "127.0.0.1";

std::vector<std::string> Meter(std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"--tcp-listen", "0", "--set", "param 0 4711", "--set", "param 9 12.5"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TcpAddress AddressOf(const MeterSimProcess& sim) {
  return TcpAddress{kLoopback, static_cast<std::uint16_t>(sim.TcpPort())};
}

// A socket of the test's own on 127.0.0.1, closed at the end.
struct OwnSocket {
  // Non-blocking: a connect to a full backlog must not hold the test.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ~OwnSocket() {
    if (fd >= 0) close(fd);
  }
  std::uint16_t Bind() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  void ConnectTo(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
};

struct TcpMeter {
  MeterLink link;
  QtTcpLine line;
  explicit TcpMeter(TcpAddress address, int connectTimeoutMs = kTcpConnectTimeoutMs)
      : line(std::move(address), connectTimeoutMs) {
    link.serial = &line;
    link.session.portNumber = 1;
    link.session.deviceAddress = 1;
  }
  int Open() { return line.OpenCom(1, 115200, 8, 0, 0); }
};

TEST(QtTcpLine, ReadsThroughTheConnectionAndClosesIt) {
  MeterSimProcess sim(Meter());
  TcpMeter m(AddressOf(sim));
  ASSERT_EQ(m.Open(), 0);
  EXPECT_TRUE(m.line.IsConnected());
  EXPECT_EQ(ReadParameter(m.link, 0).value, 4711.0);
  EXPECT_EQ(ReadParameter(m.link, 9).value, 12.5);
  EXPECT_EQ(m.link.counters.requests, 2);
  EXPECT_EQ(m.link.counters.errors, 0);
  m.line.CloseCom(1);
  EXPECT_FALSE(m.line.IsConnected());
  std::uint16_t word = 0;
  std::uint8_t buffer[16];
  EXPECT_EQ(m.line.ReceiveBinary(1, buffer, 100, 11, &word), -1);
  EXPECT_EQ(word, kReceivePortError);
  EXPECT_EQ(m.line.SendBinary(1, buffer, 11), -1);
}

TEST(QtTcpLine, AssemblesAnswersSplitOverSegments) {
  // Two or three pieces 10 to 90 ms apart, each its own segment.
  MeterSimProcess sim(Meter({"--fault", "split", "--seed", "7"}));
  TcpMeter m(AddressOf(sim));
  ASSERT_EQ(m.Open(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ReadParameter(m.link, 0).value, 4711.0) << i;
  EXPECT_EQ(m.link.counters.errors, 0);
  EXPECT_EQ(m.link.counters.timeouts, 0);
}

TEST(QtTcpLine, ARefusedConnectionIsToldWithHostPortAndWhatToCheck) {
  OwnSocket bound;
  const std::uint16_t port = bound.Bind();  // bound, not listening: the connect is refused
  TcpMeter m(TcpAddress{kLoopback, port});
  QElapsedTimer took;
  took.start();
  EXPECT_EQ(m.Open(), -1);
  EXPECT_LT(took.elapsed(), 2000);
  const PortOpenDiagnosis why = m.line.OpenFailure(1);
  EXPECT_EQ(why.failure, PortOpenFailure::kNetwork);
  EXPECT_EQ(why.network, NetworkFailure::kRefused);
  EXPECT_EQ(PortOpenMessage(why), "Не удалось соединиться с 127.0.0.1:" + std::to_string(port) +
                                      ": соединение отвергнуто. Проверьте адрес и порт преобразователя и что он в "
                                      "режиме TCP-сервера.\n");
  // The exchanges on it fail as values, at once.
  took.restart();
  const Reading<double> r = ReadParameter(m.link, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(m.link.counters.timeouts, 1);
  EXPECT_LT(took.elapsed(), 1000);
}

TEST(QtTcpLine, AListenerThatNeverAcceptsTimesOut) {
  // A backlog of none, filled by two connections of our own: the kernel
  // answers no further connect, as a converter that is off the network.
  OwnSocket listener;
  const std::uint16_t port = listener.Bind();
  ASSERT_EQ(listen(listener.fd, 0), 0);
  std::vector<std::unique_ptr<OwnSocket>> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(std::make_unique<OwnSocket>());
    fillers.back()->ConnectTo(port);
  }
  TcpMeter m(TcpAddress{kLoopback, port}, 400);
  QElapsedTimer took;
  took.start();
  EXPECT_EQ(m.Open(), -1);
  EXPECT_GE(took.elapsed(), 390);
  EXPECT_LT(took.elapsed(), 3000);
  const PortOpenDiagnosis why = m.line.OpenFailure(1);
  EXPECT_EQ(why.failure, PortOpenFailure::kNetwork);
  EXPECT_EQ(why.network, NetworkFailure::kTimedOut);
  EXPECT_NE(PortOpenMessage(why).find("127.0.0.1:" + std::to_string(port) + ": нет ответа за 10 с."),
            std::string::npos)
      << PortOpenMessage(why);
}

TEST(QtTcpLine, AConnectionProbesItsPathWithShortKeepalives) {
  MeterSimProcess sim(Meter());
  TcpMeter m(AddressOf(sim));
  ASSERT_EQ(m.Open(), 0);
  const int fd = static_cast<int>(m.line.SocketDescriptor());
  ASSERT_GE(fd, 0);
  const auto option = [fd](int level, int name) {
    int value = -1;
    socklen_t len = sizeof value;
    EXPECT_EQ(getsockopt(fd, level, name, &value, &len), 0);
    return value;
  };
  EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
  // A dead path is seen within 10 + 3 x 5 = 25 s, not the system's two hours.
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 10);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 5);
  EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
}

TEST(QtTcpLine, AStopDuringTheConnectEndsItAtOnce) {
  // A listener that answers no connect (its backlog full), as in the test above.
  OwnSocket listener;
  const std::uint16_t port = listener.Bind();
  ASSERT_EQ(listen(listener.fd, 0), 0);
  std::vector<std::unique_ptr<OwnSocket>> fillers;
  for (int i = 0; i < 3; ++i) {
    fillers.push_back(std::make_unique<OwnSocket>());
    fillers.back()->ConnectTo(port);
  }
  TcpMeter m(TcpAddress{kLoopback, port});  // the full 10 s
  QElapsedTimer took;
  took.start();
  m.line.SetConnectStop([&took] { return took.elapsed() >= 300; });
  EXPECT_EQ(m.Open(), -1);
  EXPECT_GE(took.elapsed(), 300);
  EXPECT_LT(took.elapsed(), 1500);
  EXPECT_FALSE(m.line.IsConnected());
}

TEST(QtTcpLine, AConnectionLostMidwayFailsTheRestAtOnceAndOpensAgain) {
  // The server closes the connection when the fourth request arrives.
  MeterSimProcess sim(Meter({"--drop-connection-after", "3"}));
  TcpMeter m(AddressOf(sim));
  ASSERT_EQ(m.Open(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReadParameter(m.link, 0).ok) << i;
  QElapsedTimer took;
  took.start();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(ReadParameter(m.link, 0).ok) << i;
  // No 3 s read waits for a line that is gone: the five fail within moments.
  EXPECT_LT(took.elapsed(), 2000);
  EXPECT_EQ(m.link.counters.timeouts, 5);
  EXPECT_FALSE(m.line.IsConnected());
  const PortOpenDiagnosis why = m.line.OpenFailure(1);
  EXPECT_EQ(why.failure, PortOpenFailure::kNetwork);
  EXPECT_EQ(why.network, NetworkFailure::kClosedByPeer);
  // The meter is still behind the server: a new connection reads again.
  ASSERT_EQ(m.Open(), 0);
  EXPECT_EQ(ReadParameter(m.link, 0).value, 4711.0);
}

TEST(QtTcpLine, ResponsiveWaitsKeepTheEventLoopAndACloseInsideEndsThem) {
  MeterSimProcess sim(Meter({"--fault", "silent"}));
  TcpMeter m(AddressOf(sim));
  m.line.SetResponsiveWait(true);
  ASSERT_EQ(m.Open(), 0);
  int ticks = 0;
  QTimer tick;
  tick.setInterval(20);
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start();
  QTimer::singleShot(300, [&] { m.line.CloseCom(1); });
  std::uint8_t buffer[16];
  std::uint16_t word = 0;
  QElapsedTimer took;
  took.start();
  EXPECT_EQ(m.line.ReceiveBinary(1, buffer, 3000, 11, &word), -1);
  EXPECT_EQ(word, kReceivePortError);
  EXPECT_LT(took.elapsed(), 1500);
  EXPECT_GE(ticks, 5);  // the loop ran while the receive waited
}

}  // namespace
}  // namespace talvik
