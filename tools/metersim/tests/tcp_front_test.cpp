// The serial-device server in front of the meter, through a plain socket on
// 127.0.0.1: --garble-connections spoils the answers of the first
// connections only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "metersim_process.h"
#include "raw_line.h"

namespace {

using metersim_test::Bytes;
using metersim_test::Request;
using talvik::testing::MeterSimProcess;

// One connection: sends a frame and reads up to 11 bytes within a bounded time.
Bytes AskOverTcp(int port, const Bytes& frame) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  Bytes answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size())) {
    const long long end = metersim_test::NowMs() + 2000;
    while (answer.size() < 11 && metersim_test::NowMs() < end) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      std::uint8_t buf[64];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      answer.insert(answer.end(), buf, buf + n);
    }
  }
  close(fd);
  return answer;
}

TEST(TcpFront, GarbleConnectionsSpoilsTheFirstConnectionsOnly) {
  MeterSimProcess sim({"--tcp-listen", "0", "--garble-connections", "2"});
  const Bytes ask = Request(1, 5, 9, 0, 0);  // parameter 9: 1.0 in the default model
  for (int connection = 1; connection <= 4; ++connection) {
    SCOPED_TRACE(connection);
    Bytes a = AskOverTcp(sim.TcpPort(), ask);
    ASSERT_EQ(a.size(), 11u);
    if (connection <= 2) {
      EXPECT_NE(a[9], metersim_test::Sum(a));
      for (std::uint8_t& b : a) b = static_cast<std::uint8_t>(~b);  // the clean answer under it
    }
    EXPECT_EQ(a[9], metersim_test::Sum(a));
    EXPECT_EQ(metersim_test::RealValue(a), 1.0f);
  }
}

}  // namespace
