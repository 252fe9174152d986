#include "qt_tcp_line.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>
#ifndef _WIN32
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <array>

namespace talvik {

namespace {

// A send may take this long to hand its bytes to the system.
constexpr int kSendTimeoutMs = 1000;

struct SocketFailure {
  QAbstractSocket::SocketError error;
  NetworkFailure failure;
};
constexpr std::array<SocketFailure, 6> kSocketFailures{{
    {QAbstractSocket::ConnectionRefusedError, NetworkFailure::kRefused},
    {QAbstractSocket::HostNotFoundError, NetworkFailure::kHostNotFound},
    {QAbstractSocket::NetworkError, NetworkFailure::kUnreachable},
    {QAbstractSocket::SocketTimeoutError, NetworkFailure::kTimedOut},
    {QAbstractSocket::RemoteHostClosedError, NetworkFailure::kClosedByPeer},
    {QAbstractSocket::UnfinishedSocketOperationError, NetworkFailure::kTimedOut},
}};

NetworkFailure FailureOf(QAbstractSocket::SocketError error) {
  for (const SocketFailure& f : kSocketFailures)
    if (f.error == error) return f.failure;
  return NetworkFailure::kOther;
}

}  // namespace

// The connection as the waiting sees it: gone once the peer has closed it
// and every byte it sent has been read.
class QtTcpLine::Line final : public WaitedLine {
 public:
  explicit Line(QtTcpLine& line) : line_(line) {}
  QIODevice& Device() override { return *line_.socket_; }
  std::uint32_t Generation() const override { return line_.generation_; }
  bool IsOpen() const override { return line_.open_; }
  void BlockingWait(int ms) override { line_.socket_->waitForReadyRead(ms); }
  bool Failed() override {
    QTcpSocket& s = *line_.socket_;
    return s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0;
  }
  void Close() override { line_.Lose(NetworkFailure::kClosedByPeer, {}); }

 private:
  QtTcpLine& line_;
};

QtTcpLine::QtTcpLine(TcpAddress address, int connectTimeoutMs)
    : address_(std::move(address)), connectTimeoutMs_(connectTimeoutMs), socket_(std::make_unique<QTcpSocket>()) {
  QTcpSocket* s = socket_.get();
  // A responsive wait wakes on anything that can end it.
  QObject::connect(s, &QTcpSocket::readyRead, [this] { wait_.Wake(); });
  QObject::connect(s, &QTcpSocket::connected, [this] { wait_.Wake(); });
  QObject::connect(s, &QTcpSocket::disconnected, [this] { wait_.Wake(); });
  QObject::connect(s, &QTcpSocket::errorOccurred, [this] { wait_.Wake(); });
  QObject::connect(s, &QTcpSocket::aboutToClose, [this] { wait_.Wake(); });
}

QtTcpLine::~QtTcpLine() {
  QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
  socket_->abort();
}

void QtTcpLine::SetResponsiveWait(bool on) { wait_.SetResponsive(on); }

bool QtTcpLine::IsConnected() const { return open_ && socket_->state() == QAbstractSocket::ConnectedState; }

PortOpenDiagnosis QtTcpLine::OpenFailure(std::uint8_t port) const {
  PortOpenDiagnosis why = why_;
  why.port = port;
  return why;
}

void QtTcpLine::Close() {
  // The socket object stays: a receive waiting on it inside a nested event
  // loop notices the new generation and returns.
  ++generation_;
  open_ = false;
  socket_->abort();
  wait_.Wake();  // a connect waiting in an event loop ends too
}

void QtTcpLine::Fail(NetworkFailure failure, const std::string& systemReason) {
  Close();
  why_.failure = PortOpenFailure::kNetwork;
  why_.network = failure;
  why_.address = address_;
  why_.systemReason = systemReason;
}

void QtTcpLine::Lose(NetworkFailure failure, const std::string& systemReason) {
  Fail(failure, systemReason);
  lost_ = true;
}

int QtTcpLine::OpenCom(std::uint8_t, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) {
  Close();
  why_ = PortOpenDiagnosis{};
  lost_ = false;
  const std::uint32_t generation = generation_;
  // Unbuffered: a request goes to the system at once, with no write
  // notifier set up (and no heap allocation) per frame.
  socket_->connectToHost(QString::fromStdString(address_.host), address_.port,
                         QIODevice::ReadWrite | QIODevice::Unbuffered);
  const QDeadlineTimer deadline(connectTimeoutMs_, Qt::PreciseTimer);
  const auto stopped = [this] { return connectStop_ && connectStop_(); };
  // A stop check is looked at between short waits in an event loop (a
  // blocking waitForConnected would hold a stop signal for the whole time).
  const bool sliced = !wait_.Responsive() && connectStop_ && QCoreApplication::instance() != nullptr;
  if (wait_.Responsive() || sliced) {
    while (generation == generation_ && socket_->state() != QAbstractSocket::ConnectedState &&
           socket_->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired() && !stopped()) {
      const std::int64_t left = deadline.remainingTime();
      wait_.WaitInEventLoop(sliced ? std::min<std::int64_t>(left, kConnectStopLookMs) : left);
    }
  } else {
    socket_->waitForConnected(static_cast<int>(deadline.remainingTime()));
  }
  if (generation != generation_ || (socket_->state() != QAbstractSocket::ConnectedState && stopped())) {
    // Closed from inside the wait (Stop, the window closing), or a stop signal.
    Fail(NetworkFailure::kOther, {});
    return -1;
  }
  if (socket_->state() != QAbstractSocket::ConnectedState) {
    const bool timedOut = socket_->state() != QAbstractSocket::UnconnectedState || deadline.hasExpired();
    const QAbstractSocket::SocketError error = socket_->error();
    const std::string text = socket_->errorString().toStdString();
    Fail(timedOut ? NetworkFailure::kTimedOut : FailureOf(error), text);
    return -1;
  }
  // Each 11-byte request goes out at once, not held back to fill a segment.
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if !defined(_WIN32) && defined(TCP_KEEPIDLE)
  const int fd = static_cast<int>(socket_->socketDescriptor());
  const int idle = kKeepAliveIdleSeconds, interval = kKeepAliveIntervalSeconds, probes = kKeepAliveProbes;
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
  open_ = true;
  return 0;
}

std::intptr_t QtTcpLine::SocketDescriptor() const {
  return open_ ? static_cast<std::intptr_t>(socket_->socketDescriptor()) : -1;
}

int QtTcpLine::CloseCom(std::uint8_t) {
  // Also a connect under way: Stop ends it.
  if (open_ || socket_->state() != QAbstractSocket::UnconnectedState) Close();
  return 0;
}

int QtTcpLine::SendBinary(std::uint8_t, const std::uint8_t* data, std::uint16_t count) {
  if (!open_) return -1;
  QTcpSocket& s = *socket_;
  if (s.state() != QAbstractSocket::ConnectedState) {
    Lose(NetworkFailure::kClosedByPeer, {});
    return -1;
  }
  if (s.write(reinterpret_cast<const char*>(data), count) != count) {
    Lose(FailureOf(s.error()), s.errorString().toStdString());
    return -1;
  }
  const QDeadlineTimer deadline(kSendTimeoutMs, Qt::PreciseTimer);
  s.flush();
  while (s.bytesToWrite() > 0 && s.state() == QAbstractSocket::ConnectedState) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0 || !s.waitForBytesWritten(static_cast<int>(left))) break;
  }
  return s.bytesToWrite() == 0 ? count : -1;
}

std::int16_t QtTcpLine::ReceiveBinary(std::uint8_t, std::uint8_t* buffer, std::uint16_t timeoutMs,
                                      std::uint16_t count, std::uint16_t* report) {
  std::uint16_t scratch = 0;
  std::uint16_t& word = report != nullptr ? *report : scratch;
  if (!open_) {
    word = kReceivePortError;
    return -1;
  }
  Line line(*this);
  return wait_.Receive(line, buffer, timeoutMs, count, word);
}

}  // namespace talvik
