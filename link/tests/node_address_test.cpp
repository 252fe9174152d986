// The TCP side of the node directory and of the line description: ip_K
// beside tel_K, the host:port texts the window, the command line and the
// directory take, and the network kind of the port-open message.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "line_description.h"
#include "node_directory.h"
#include "port_open_diagnosis.h"

namespace talvik {
namespace {

TEST(NodeAddress, IpKeysBesideThePhonesWithEitherOrBoth) {
  NodeDirectory d;
  ParseNodeDirectory(
      "[baza]\r\nkol_uzlov=3\r\n"
      "tel_1=ATD+79001112233\r\nname_u1=Phone only\r\n"
      "ip_2=192.0.2.15:4001\r\nname_u2=Address only\r\n"
      "tel_3=ATD+79004445566\r\nIP_3 = [2001:db8::7]:4001 \r\nname_u3=Both\r\n"
      "ip_4=198.51.100.1:1\r\n",  // beyond the count: not a node
      d);
  // Stops the test if the count is wrong, since the slots checked below would then mean little.
  // Slots are numbered from 1 like the keys.
  ASSERT_EQ(d.count, 3);
  EXPECT_EQ(d.phones[1], "ATD+79001112233");
  // A missing key leaves its slot empty and does not drop the node: either way of reaching it is
  // enough.
  EXPECT_EQ(d.addresses[1], "");
  EXPECT_EQ(d.phones[2], "");
  EXPECT_EQ(d.addresses[2], "192.0.2.15:4001");
  EXPECT_EQ(d.phones[3], "ATD+79004445566");
  // The key was written as IP_3 with blanks around the sign and after the value, so case is
  // ignored and the outer blanks are trimmed. The brackets stay, because the directory keeps the
  // text as written.
  EXPECT_EQ(d.addresses[3], "[2001:db8::7]:4001");
  // The count of 3 decides what is a node, not the keys present, so ip_4 is left out.
  EXPECT_EQ(d.addresses[4], "");
  EXPECT_EQ(d.names[3], "Both");
}

TEST(TcpAddressText, ReadsHostAndPortAndRefusesTheRest) {
  struct Case {
    const char* text;
    // Nothing here means that the text must be refused.
    std::optional<TcpAddress> expected;
  };
  // Blanks around the text are dropped, while one inside the host is refused. The port must be
  // plain decimal from 1 to 65535. Brackets are taken off the host and are accepted only around an
  // IPv6 address, which in turn is refused without them: in 2001:db8::7:4001 the port could not be
  // told from the last group.
  const Case cases[] = {
      {"192.0.2.15:4001", TcpAddress{"192.0.2.15", 4001}},
      {"  meter7.example.net:4001 ", TcpAddress{"meter7.example.net", 4001}},
      {"localhost:1", TcpAddress{"localhost", 1}},
      {"[2001:db8::7]:65535", TcpAddress{"2001:db8::7", 65535}},
      {"[::1]:4001", TcpAddress{"::1", 4001}},
      {"192.0.2.15", std::nullopt},        // no port
      {"192.0.2.15:", std::nullopt},
      {":4001", std::nullopt},             // no host
      {"192.0.2.15:0", std::nullopt},
      {"192.0.2.15:65536", std::nullopt},
      {"192.0.2.15:40a1", std::nullopt},
      {"192.0.2.15:-1", std::nullopt},
      {"2001:db8::7:4001", std::nullopt},  // IPv6 wants its brackets
      {"[2001:db8::7]4001", std::nullopt},
      {"[]:4001", std::nullopt},
      {"[host]:4001", std::nullopt},
      {"my host:4001", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Compares the optionals as a whole, so a refusal matches only an expected refusal, and an
    // accepted text must give both the right host and the right port.
    EXPECT_EQ(ParseTcpAddress(c.text), c.expected);
  }
  // The way back: an IPv6 host gets its brackets again, so the text can be parsed once more.
  EXPECT_EQ(TcpAddressText({"2001:db8::7", 4001}), "[2001:db8::7]:4001");
  EXPECT_EQ(TcpAddressText({"192.0.2.15", 4001}), "192.0.2.15:4001");
}

TEST(NetworkMessage, NamesHostPortReasonAndWhatToCheck) {
  struct Case {
    NetworkFailure failure;
    const char* message;
  };
  // Texts are compared whole, down to the closing line break, so a change of wording has to be
  // made here too. The reasons with a known cause give their own advice; only kOther adds the
  // system's message.
  const Case cases[] = {
      {NetworkFailure::kRefused,
       "Не удалось соединиться с 192.0.2.15:4001: соединение отвергнуто. Проверьте адрес и порт преобразователя и "
       "что он в режиме TCP-сервера.\n"},
      {NetworkFailure::kHostNotFound,
       "Не удалось соединиться с 192.0.2.15:4001: узел не найден. Проверьте имя узла в адресе и настройки DNS "
       "компьютера.\n"},
      {NetworkFailure::kUnreachable,
       "Не удалось соединиться с 192.0.2.15:4001: сеть недоступна. Проверьте сетевое подключение компьютера и "
       "маршрут до преобразователя.\n"},
      {NetworkFailure::kTimedOut,
       "Не удалось соединиться с 192.0.2.15:4001: нет ответа за 10 с. Проверьте, что преобразователь включен и "
       "доступен по сети и что порт не закрыт сетевым экраном.\n"},
      {NetworkFailure::kClosedByPeer,
       "Не удалось соединиться с 192.0.2.15:4001: соединение закрыто преобразователем. Преобразователь обычно "
       "принимает одно соединение: проверьте, что с ним не работает другая программа.\n"},
      {NetworkFailure::kOther,
       "Не удалось соединиться с 192.0.2.15:4001: ошибка сети. Проверьте адрес и порт преобразователя и сетевое "
       "подключение.\nСообщение системы: Unknown error.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    PortOpenDiagnosis why;
    // Selects the network wording; the network field then picks the reason within it.
    why.failure = PortOpenFailure::kNetwork;
    why.network = c.failure;
    why.address = {"192.0.2.15", 4001};
    // Set for each case, although only the kOther text may show it. The other five would fail if
    // it leaked into their messages.
    why.systemReason = "Unknown error";
    EXPECT_EQ(PortOpenMessage(why), c.message);
  }
  PortOpenDiagnosis v6;
  v6.failure = PortOpenFailure::kNetwork;
  v6.network = NetworkFailure::kRefused;
  v6.address = {"2001:db8::7", 4001};
  // rfind with position 0 can match only at the start, so this tests the beginning of the message.
  // The host is stored without brackets and must be shown with them.
  EXPECT_EQ(PortOpenMessage(v6).rfind("Не удалось соединиться с [2001:db8::7]:4001: соединение отвергнуто.", 0), 0u);
}

}  // namespace
}  // namespace talvik
