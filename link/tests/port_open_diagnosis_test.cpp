// The message for a port that will not open, built from the facts alone: a
// table of cases, each with what the operator must read and what would
// mislead.
#include "port_lost.h"
#include "port_open_diagnosis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talvik {
namespace {

// Builds PortOpenDiagnosis values by hand and checks the Russian text made from them, so no real
// port, lock file or user account is involved. Small helpers each fill in the facts of one kind of
// failure. A table pairs such diagnoses with phrases that PortOpenMessage must or must not
// contain, while the separate tests compare exact strings, including those of
// ConnectionLostMessage, ShellWord and GroupJoinCommand. The device and link names appear both in
// the helpers and in the expected texts, so a change to one needs the other.
PortMapping ByLink(const std::string& device, const std::string& link = "/home/ivan/talvik/com1") {
  return PortMapping{device, link, PortLink::kSymlink};
}

// Membership is two facts because a session gets its groups at login: a user added to the group
// afterwards has userInGroup true and sessionInGroup false. The mode is an octal literal, so 0660
// must be read as "660" in the message.
PortOpenDiagnosis Denied(bool inGroup, bool inSession, unsigned mode) {
  PortOpenDiagnosis why;
  why.port = 1;
  why.failure = PortOpenFailure::kAccessDenied;
  why.mapping = ByLink("/dev/ttyUSB0");
  why.systemReason = "Permission denied";
  why.user = "ivan";
  why.group = "dialout";
  why.userInGroup = inGroup;
  why.sessionInGroup = inSession;
  why.mode = mode;
  return why;
}

// A positive pid means a lock file names the holder, and then no system reason is set. With pid 0
// the lock fields keep their defaults, the process argument is ignored, and the system's words are
// the only evidence.
PortOpenDiagnosis Busy(long pid, const std::string& process) {
  PortOpenDiagnosis why;
  why.port = 2;
  why.failure = PortOpenFailure::kBusy;
  why.mapping = ByLink("/dev/ttyUSB1", "/home/ivan/talvik/com2");
  if (pid > 0) {
    why.lockFile = "/var/lock/LCK..ttyUSB1";
    why.lockPid = pid;
    why.lockProcess = process;
  } else {
    why.systemReason = "Device or resource busy";
  }
  return why;
}

// The mapping comes from the case, since the advice differs between no link and a link to an
// absent device. The port number is not derived from the link name: a case for com3 must pass 3
// itself.
PortOpenDiagnosis Missing(PortMapping mapping, unsigned port = 1) {
  PortOpenDiagnosis why;
  why.port = port;
  why.failure = PortOpenFailure::kMissing;
  why.mapping = std::move(mapping);
  why.systemReason = "No such file or directory";
  return why;
}

// The device is empty because com4 exists but points nowhere. The suggestion is /dev/ttyACM0,
// whereas cases that leave that field alone expect /dev/ttyUSB0, so the expected ln line shows
// that the diagnosis's own suggestion is used.
PortOpenDiagnosis NotALink() {
  PortOpenDiagnosis why;
  why.port = 4;
  why.failure = PortOpenFailure::kNotALink;
  why.mapping = PortMapping{"", "/home/ivan/talvik/com4", PortLink::kNotALink};
  why.suggestedDevice = "/dev/ttyACM0";
  return why;
}

// The phrases are looked for independently, so their order in the message is not checked. The name
// becomes part of the test's name: it must be unique in the table and hold only letters, digits
// and underscores.
struct MessageCase {
  const char* name;
  PortOpenDiagnosis why;
  std::vector<std::string> mustSay;
  std::vector<std::string> mustNotSay;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MessageCase. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

// The indent and the line end are part of the phrase, so the command must end its line and can be
// copied whole. $USER stays as it is for the shell to expand.
const std::string kUsermod = "    sudo usermod -aG dialout $USER\n";
// Lower case, as it stands inside a sentence. The search is case-sensitive, which is why the
// old-session case spells out its own capitalised form.
const std::string kLogInAgain = "выйдите из системы и войдите снова";

class PortOpenMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(PortOpenMessageTest, SaysWhatHappenedAndWhatToDo) {
  const MessageCase& c = GetParam();
  const std::string text = PortOpenMessage(c.why);
  // EXPECT, not ASSERT, lets one run list every missing phrase, each with the full message.
  for (const std::string& s : c.mustSay) EXPECT_NE(text.find(s), std::string::npos) << "missing «" << s << "» in\n" << text;
  for (const std::string& s : c.mustNotSay) EXPECT_EQ(text.find(s), std::string::npos) << "«" << s << "» in\n" << text;
}

// In the denied cases the mode decides as much as membership. With 0660 joining the group is
// enough; with 0600 the group has no rights, so a user outside it needs both usermod and chmod,
// and one already inside needs only chmod.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortOpenMessageTest,
    ::testing::Values(
        MessageCase{"DeniedNotInGroup",
                    Denied(false, false, 0660),
                    {"Не удалось открыть порт COM1.\n", "Устройство: /dev/ttyUSB0 (ссылка /home/ivan/talvik/com1).\n",
                     "Причина: нет прав на чтение и запись устройства (Permission denied).\n",
                     "группе dialout (права 660); пользователь ivan в нее не входит", kUsermod, kLogInAgain},
                    {"chmod", "уже добавлен"}},
        MessageCase{"DeniedInGroupButOldSession",
                    Denied(true, false, 0660),
                    {"пользователь ivan в нее уже добавлен, но этот сеанс начат раньше", "Выйдите из системы и войдите снова"},
                    {"usermod", "не входит", "chmod"}},
        MessageCase{"DeniedInGroupThatHasNoRights",
                    Denied(true, true, 0600),
                    {"пользователь ivan в нее входит, но группе доступ не дан", "    sudo chmod g+rw /dev/ttyUSB0\n"},
                    {"usermod", "войдите снова"}},
        MessageCase{"DeniedNotInGroupThatHasNoRights",
                    Denied(false, false, 0600),
                    {"(права 600); пользователь ivan в нее не входит", kUsermod, kLogInAgain,
                     "У группы dialout нет прав на это устройство", "    sudo chmod g+rw /dev/ttyUSB0\n"},
                    {}},
        MessageCase{"DeniedByTheRootGroup",
                    [] {
                      // The advice must move the device to dialout and then add the user there.
                      // Joining root would hand out far more than a serial port, hence the
                      // forbidden phrase.
                      PortOpenDiagnosis why = Denied(false, false, 0600);
                      why.group = "root";
                      why.groupIsRoot = true;
                      return why;
                    }(),
                    {"группе root (права 600): в нее пользователей не добавляют",
                     "    sudo chgrp dialout /dev/ttyUSB0 && sudo chmod g+rw /dev/ttyUSB0\n", kUsermod, kLogInAgain},
                    {"usermod -aG root"}},
        MessageCase{"BusyWithALiveHolder",
                    Busy(4321, "minicom"),
                    {"Не удалось открыть порт COM2.\n", "Причина: порт занят другой программой.\n",
                     "Порт держит процесс 4321 (minicom): так записано в файле блокировки /var/lock/LCK..ttyUSB1.\n",
                     "Закройте эту программу"},
                    {"неизвестно", "Permission"}},
        MessageCase{"BusyHolderWithoutAName",
                    Busy(4321, ""),
                    {"Порт держит процесс 4321: так записано"},
                    {"()"}},
        MessageCase{"BusyWithoutALockFile",
                    Busy(0, ""),
                    {"Причина: порт занят другой программой (Device or resource busy).\n",
                     "Какая программа держит порт, неизвестно"},
                    {"Порт держит процесс"}},
        MessageCase{"MissingWithoutALink",
                    Missing(PortMapping{"/dev/ttyS0", "/home/ivan/talvik/com1", PortLink::kNone}),
                    {"Устройство: /dev/ttyS0 (по умолчанию: ссылки /home/ivan/talvik/com1 нет).\n",
                     "Причина: устройство не найдено (No such file or directory).\n",
                     "    ln -s /dev/ttyUSB0 /home/ivan/talvik/com1\n"},
                    {"ln -sf"}},
        MessageCase{"PortZeroHasNoDevice",
                    [] {
                      // By default COM1 is ttyS0 and COM3 is ttyS2, one less than the number, so
                      // port 0 has none. With the system reason cleared too, the brackets must
                      // vanish; the forbidden phrase with two spaces catches an empty device name
                      // pasted into the line.
                      PortOpenDiagnosis why = Missing(PortMapping{"", "/home/ivan/talvik/com0", PortLink::kNone}, 0);
                      why.systemReason.clear();
                      return why;
                    }(),
                    {"Устройство: нет (у порта COM0 нет устройства по умолчанию, ссылки /home/ivan/talvik/com0 нет).\n",
                     "Причина: устройство не найдено.\n", "    ln -s /dev/ttyUSB0 /home/ivan/talvik/com0\n"},
                    {"Устройство:  "}},
        MessageCase{"MissingBehindALink",
                    Missing(ByLink("/dev/ttyUSB3")),
                    {"Ссылка /home/ivan/talvik/com1 указывает на /dev/ttyUSB3, а такого устройства нет",
                     "    ln -sf /dev/ttyUSB0 /home/ivan/talvik/com1\n"},
                    {"по умолчанию"}},
        MessageCase{"MissingUnderARootWithABlank",
                    Missing(PortMapping{"/dev/ttyS2", "/home/ivan/my talvik/com3", PortLink::kNone}, 3),
                    {"Порт COM3 — это устройство, на которое указывает ссылка '/home/ivan/my talvik/com3'",
                     "    ln -s /dev/ttyUSB0 '/home/ivan/my talvik/com3'\n"},
                    {}},
        MessageCase{"ComNThatIsNotALink",
                    NotALink(),
                    {"Не удалось открыть порт COM4.\n",
                     "Устройство не определено: /home/ivan/talvik/com4 есть, но это не символическая ссылка.\n",
                     "Переименуйте или удалите /home/ivan/talvik/com4",
                     "    ln -s /dev/ttyACM0 /home/ivan/talvik/com4\n"},
                    {"/dev/ttyS3"}}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// Equality pins what the phrase table cannot see: the order of the lines, the blank line before
// the advice and the final line end.
TEST(PortOpenMessage, AWholeMessageReadsAsWritten) {
  EXPECT_EQ(PortOpenMessage(Busy(4321, "minicom")),
            "Не удалось открыть порт COM2.\n"
            "Устройство: /dev/ttyUSB1 (ссылка /home/ivan/talvik/com2).\n"
            "Причина: порт занят другой программой.\n"
            "\n"
            "Порт держит процесс 4321 (minicom): так записано в файле блокировки /var/lock/LCK..ttyUSB1.\n"
            "Закройте эту программу и откройте порт снова.\n");
}

// The failure field keeps its default here, and that alone must give an empty text, even with a
// port number set.
TEST(PortOpenMessage, NothingForAPortThatOpened) {
  PortOpenDiagnosis why;
  why.port = 1;
  EXPECT_EQ(PortOpenMessage(why), "");
}

// A TCP line's connection lost in a job: the address (IPv6 in brackets) and
// how it ended; the system's words only where the kind says nothing.
TEST(ConnectionLostMessage, NamesTheAddressAndHowTheConnectionEnded) {
  struct Case {
    NetworkFailure network;
    std::string reason;
    std::string expected;
  };
  // The unreachable row supplies a system reason that its expected text leaves out, so a message
  // that appended every non-empty reason would fail here.
  const Case cases[] = {
      {NetworkFailure::kClosedByPeer, "", "Связь с 192.0.2.15:4001 потеряна: соединение закрыто."},
      {NetworkFailure::kUnreachable, "Network unreachable", "Связь с 192.0.2.15:4001 потеряна: сеть недоступна."},
      {NetworkFailure::kOther, "Broken pipe",
       "Связь с 192.0.2.15:4001 потеряна: соединение прервано. Сообщение системы: Broken pipe."},
  };
  for (const Case& c : cases) {
    PortOpenDiagnosis why;
    why.failure = PortOpenFailure::kNetwork;
    why.network = c.network;
    why.address = {"192.0.2.15", 4001};
    why.systemReason = c.reason;
    EXPECT_EQ(ConnectionLostMessage(why), c.expected);
  }
  // Without brackets the colons of the address would run into the one before the port number.
  PortOpenDiagnosis v6;
  v6.failure = PortOpenFailure::kNetwork;
  v6.network = NetworkFailure::kClosedByPeer;
  v6.address = {"2001:db8::7", 4001};
  EXPECT_EQ(ConnectionLostMessage(v6), "Связь с [2001:db8::7]:4001 потеряна: соединение закрыто.");
}

TEST(PortOpenMessage, ShellWordsAreQuotedOnlyWhenNeeded) {
  EXPECT_EQ(ShellWord("/home/ivan/talvik/com1"), "/home/ivan/talvik/com1");
  EXPECT_EQ(ShellWord("/home/ivan/my talvik"), "'/home/ivan/my talvik'");
  // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added and
  // the quoting reopened: it's becomes 'it'\''s'.
  EXPECT_EQ(ShellWord("/tmp/it's"), "'/tmp/it'\\''s'");
}

TEST(GroupJoinCommand, OnlyForAGroupTheUserIsNotInAndExactlyAsTheMessageGivesIt) {
  const PortOpenDiagnosis notIn = Denied(false, false, 0660);
  EXPECT_EQ(GroupJoinCommand(notIn), "sudo usermod -aG dialout $USER");
  // The line ends and the indent around the command prove that it fills a whole line of the
  // message, with nothing before or after it.
  EXPECT_NE(PortOpenMessage(notIn).find("\n    " + GroupJoinCommand(notIn) + "\n"), std::string::npos);
  EXPECT_EQ(GroupJoinCommand(Denied(true, false, 0660)), "");  // added already: a new login is what helps
  EXPECT_EQ(GroupJoinCommand(Denied(true, true, 0600)), "");   // in it: the rights are the administrator's
  // Only the flag changes and the group is still called dialout, so the flag, not the name, must
  // suppress the command.
  PortOpenDiagnosis root = notIn;
  root.groupIsRoot = true;
  EXPECT_EQ(GroupJoinCommand(root), "");
  PortOpenDiagnosis busy = notIn;
  // The membership facts still say "not in the group", but they count only when access was denied.
  busy.failure = PortOpenFailure::kBusy;
  EXPECT_EQ(GroupJoinCommand(busy), "");
}

TEST(PortOpenMessage, ADevicePickedByNameHasNoComNumber) {
  PortOpenDiagnosis why = Denied(false, false, 0660);
  why.port = kPortOfChosenDevice;
  why.mapping = PortMapping{"/dev/ttyUSB0", {}, PortLink::kFixed};
  const std::string text = PortOpenMessage(why);
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // check: no COM number in the first line and no link in brackets after the device.
  EXPECT_EQ(text.rfind("Не удалось открыть порт.\nУстройство: /dev/ttyUSB0.\n", 0), 0u) << text;
}

}  // namespace
}  // namespace talvik
