// No heap allocation inside an exchange once the line is warm: a counting
// global operator new watches this thread only (the pty's far end runs on
// another one).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include "exchange.h"
#include "fake_meter_line.h"
#include "pty_meter.h"
#include "qt_serial_library.h"
#include "qt_tcp_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};
}  // namespace

// Must not allocate through new itself, or it would call itself without end. A zero size asks
// malloc for one byte, because malloc(0) may return null and would then look like exhausted
// memory.
void* operator new(std::size_t n) {
  if (tCounting) ++gAllocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Goes through the single form, so an array allocation is counted once.
void* operator new[](std::size_t n) { return operator new(n); }
// The memory comes from malloc above, so each of these forms must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace talvik {
namespace {

// Counts for the length of a scope. Each start resets the shared counter, so scopes must not
// overlap; the tests copy Count() out before the scope ends, which keeps the allocations of the
// EXPECT lines out of the result.
class Counting {
 public:
  Counting() {
    gAllocations = 0;
    tCounting = true;
  }
  ~Counting() { tCounting = false; }
  long Count() const { return gAllocations; }
};

// Answers from a fixed buffer, allocating nothing itself.
class StaticMeterLine : public SerialLibrary {
 public:
  bool silent = false;
  int OpenCom(std::uint8_t, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t) override { return 0; }
  int CloseCom(std::uint8_t) override { return 0; }
  // Turns the request into its own answer at once, and needs at least 11 bytes whatever count
  // says. When silent it still reports success, so the failure shows only in the receive.
  int SendBinary(std::uint8_t, const std::uint8_t* data, std::uint16_t count) override {
    if (silent) return count;
    std::copy_n(data, 11, answer_.begin());
    answer_[5] = 0x10;
    unsigned sum = 0;
    for (int i = 0; i < 9; ++i) sum += answer_[static_cast<std::size_t>(i)];
    // Low eight bits of the sum of the ten other bytes, taken after byte 5 is changed: 0x1F0 for
    // bytes 0 to 8 plus 0x16 in byte 10 is 0x206, stored as 0x06.
    answer_[9] = static_cast<std::uint8_t>(sum + answer_[10]);
    pending_ = 11;
    return count;
  }
  std::int16_t ReceiveBinary(std::uint8_t, std::uint8_t* buffer, std::uint16_t, std::uint16_t count,
                             std::uint16_t* report) override {
    // Never waits: with nothing pending it returns 0 and the time-out report at once. A short read
    // drops the rest of the answer.
    const std::uint16_t n = std::min(count, pending_);
    std::copy_n(answer_.begin(), n, buffer);
    pending_ = 0;
    *report = n == count ? kReceiveComplete : kReceiveTimeout;
    return static_cast<std::int16_t>(n);
  }

 private:
  std::array<std::uint8_t, 11> answer_{};
  std::uint16_t pending_ = 0;
};

TEST(ExchangeAllocation, NoneOnAScriptedLine) {
  StaticMeterLine line;
  MeterLink link;
  link.serial = &line;
  ReadParameter(link, 1);
  long count = 0;
  {
    Counting c;
    for (int i = 0; i < 50; ++i) ReadParameter(link, static_cast<std::uint8_t>(i));
    // The time-out path is put under the same count as the good exchanges.
    line.silent = true;
    ReadClock(link);
    count = c.Count();
  }
  EXPECT_EQ(link.counters.timeouts, 1);
  EXPECT_EQ(count, 0);
}

TEST(ExchangeAllocation, NoneThroughTheQtSerialLayerOnAPseudoTerminal) {
  testing::PtyPair pty;
  QtSerialLibrary serial([&](std::uint8_t) { return pty.SlavePath(); });
  ASSERT_EQ(serial.OpenCom(1, 115200, 8, 0, 0), 0);
  testing::PtyMeter meter(pty, [](const std::vector<std::uint8_t>& r) {
    return std::optional(testing::FakeMeterLine::Answer(r[1], r[2], r[3], 0, 0x3F800000u));
  });
  MeterLink link;
  link.serial = &serial;
  link.session.portNumber = 1;
  for (int i = 0; i < 5; ++i) ReadParameter(link, 1);  // warm-up: Qt's buffers reach their size
  long count = 0;
  {
    Counting c;
    for (int i = 0; i < 20; ++i) ReadCurrentValue(link, static_cast<std::uint8_t>(i));
    count = c.Count();
  }
  EXPECT_EQ(link.counters.errors, 0);
  // Five warm-up reads and twenty counted ones; with no errors, the zero below comes from
  // exchanges that worked.
  EXPECT_EQ(link.counters.requests, 25);
  EXPECT_EQ(count, 0);
}

// A meter on 127.0.0.1 on a thread of its own: every 11-byte request gets
// its answer, until the client goes.
class LoopbackMeter {
 public:
  // The port is left 0 so that the system picks a free one, which getsockname then reads back.
  // Listening starts before the thread does, so a client may connect before accept is reached.
  LoopbackMeter() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 1);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      const int client = accept(listener_, nullptr, nullptr);
      std::uint8_t request[11];
      std::size_t have = 0;
      for (;;) {
        // TCP may split a request: after 4 bytes the next read asks for at most 7, and the answer
        // goes out only once all 11 are in.
        const ssize_t n = read(client, request + have, sizeof request - have);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        if (have < sizeof request) continue;
        have = 0;
        const auto answer = testing::FakeMeterLine::Answer(request[1], request[2], request[3], 0, 0x3F800000u);
        if (write(client, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) break;
      }
      close(client);
    });
  }
  ~LoopbackMeter() {
    // Ends an accept that no client ever reached, so that join returns. A connected client must
    // have closed first, or the thread stays in read.
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::uint16_t Port() const { return port_; }

 private:
  int listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port_ = 0;
  std::thread thread_;
};

TEST(ExchangeAllocation, NoneThroughTheTcpLineOnLoopback) {
  LoopbackMeter meter;
  long count = 0;
  MeterLink link;
  {
    // Lives in an inner scope so that the connection is gone before the meter's destructor joins
    // its thread, also when the ASSERT leaves early.
    QtTcpLine line(TcpAddress{"127.0.0.1", meter.Port()});
    ASSERT_EQ(line.OpenCom(1, 0, 8, 0, 0), 0);
    link.serial = &line;
    link.session.portNumber = 1;
    for (int i = 0; i < 5; ++i) ReadParameter(link, 1);  // warm-up
    {
      Counting c;
      for (int i = 0; i < 20; ++i) ReadCurrentValue(link, static_cast<std::uint8_t>(i));
      count = c.Count();
    }
    line.CloseCom(1);
  }
  EXPECT_EQ(link.counters.errors, 0);
  EXPECT_EQ(link.counters.requests, 25);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace talvik
