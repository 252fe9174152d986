/*
 * Turns a filled-in PortOpenDiagnosis into the Russian text for the operator, working from its
 * fields alone without asking the system. PortOpenMessage hands a network failure to
 * NetworkMessage; otherwise it joins a header, the device line, the reason and the advice that
 * AccessAdvice, BusyAdvice or LinkAdvice picks. The wording sits in constant templates that Fill
 * completes by position, so a template and the argument lists of its callers must change together.
 * Paths that go into a suggested shell command pass through ShellWord first.
 */
#include "port_open_diagnosis.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace talvik {

namespace {

// The texts of the message; %1, %2 ... are filled in.
constexpr std::string_view kHeader = "Не удалось открыть порт COM%1.\n";
constexpr std::string_view kHeaderOfDevice = "Не удалось открыть порт.\n";  // a device picked by name: no COM number
constexpr std::string_view kDeviceByLink = "Устройство: %1 (ссылка %2).\n";
constexpr std::string_view kDeviceByDefault = "Устройство: %1 (по умолчанию: ссылки %2 нет).\n";
constexpr std::string_view kNoDefaultDevice = "Устройство: нет (у порта COM%1 нет устройства по умолчанию, ссылки %2 нет).\n";
constexpr std::string_view kDeviceFixed = "Устройство: %1.\n";
constexpr std::string_view kDeviceNotALink = "Устройство не определено: %1 есть, но это не символическая ссылка.\n";
constexpr std::string_view kReason = "Причина: %1.\n";
constexpr std::string_view kReasonWithSystem = "Причина: %1 (%2).\n";

struct FailureText {
  PortOpenFailure failure;
  std::string_view reason;
};
// kNone and kNetwork have no row: PortOpenMessage returns an empty text for the first and branches
// off for the second before it searches here.
constexpr std::array<FailureText, 5> kReasons{{
    {PortOpenFailure::kAccessDenied, "нет прав на чтение и запись устройства"},
    {PortOpenFailure::kBusy, "порт занят другой программой"},
    {PortOpenFailure::kMissing, "устройство не найдено"},
    {PortOpenFailure::kNotALink, "номер порта ведет не к устройству"},
    {PortOpenFailure::kOther, "система отказала в открытии"},
}};

// Access denied.
constexpr std::string_view kNotInGroup =
    "Устройство принадлежит группе %1 (права %2); пользователь %3 в нее не входит.\n"
    "Добавьте пользователя в группу:\n"
    "    sudo usermod -aG %1 $USER\n"
    "затем выйдите из системы и войдите снова: группа действует с нового входа.\n";
constexpr std::string_view kInGroupNotInSession =
    "Устройство принадлежит группе %1 (права %2); пользователь %3 в нее уже добавлен, "
    "но этот сеанс начат раньше.\n"
    "Выйдите из системы и войдите снова: группа действует с нового входа.\n";
constexpr std::string_view kInGroupWithoutRights =
    "Устройство принадлежит группе %1 (права %2); пользователь %3 в нее входит, но группе доступ не дан.\n"
    "Права устройства меняет администратор, например:\n"
    "    sudo chmod g+rw %4\n";
constexpr std::string_view kGroupLacksRights =
    "У группы %1 нет прав на это устройство: их также должен дать администратор, например:\n"
    "    sudo chmod g+rw %2\n";
constexpr std::string_view kRootGroup =
    "Устройство принадлежит группе root (права %1): в нее пользователей не добавляют.\n"
    "Администратор может отдать устройство группе для работы с портами и дать ей права:\n"
    "    sudo chgrp %2 %3 && sudo chmod g+rw %3\n"
    "а пользователя %4 добавить в эту группу:\n"
    "    sudo usermod -aG %2 $USER\n"
    "затем выйдите из системы и войдите снова: группа действует с нового входа.\n";
constexpr std::string_view kJoinGroupCommand = "sudo usermod -aG %1 $USER";  // as kNotInGroup gives it
constexpr std::string_view kSerialGroup = "dialout";  // Debian's group of the serial ports
constexpr std::string_view kGroupUnknown = "Права устройства можно посмотреть командой:\n    ls -l %1\n";

// Busy.
constexpr std::string_view kHeldBy =
    "Порт держит процесс %1: так записано в файле блокировки %2.\n"
    "Закройте эту программу и откройте порт снова.\n";
constexpr std::string_view kProcessWithName = "%1 (%2)";
constexpr std::string_view kHolderUnknown =
    "Какая программа держит порт, неизвестно: файла блокировки с ее номером нет.\n"
    "Закройте программу, которая работает с этим портом (другой talvarc, modemprep, терминал), "
    "и откройте порт снова.\n";

// Missing, not a link, other.
constexpr std::string_view kLinkToNothing =
    "Ссылка %1 указывает на %2, а такого устройства нет: адаптер не подключен или получил другое имя.\n"
    "Подключите адаптер или направьте ссылку на его устройство, например:\n"
    "    ln -sf %3 %1\n";
constexpr std::string_view kMakeTheLink =
    "Порт COM%1 — это устройство, на которое указывает ссылка %2. Сделайте ее на устройство адаптера, "
    "например:\n"
    "    ln -s %3 %2\n";
constexpr std::string_view kCheckTheAdapter = "Проверьте, что адаптер подключен.\n";
constexpr std::string_view kReplaceWithALink =
    "Порт берет устройство только по символической ссылке. Переименуйте или удалите %1 "
    "и сделайте ссылку на устройство адаптера, например:\n"
    "    ln -s %2 %1\n";
constexpr std::string_view kLinkForAnAdapter =
    "Если адаптер подключен через USB, укажите его ссылкой, например:\n"
    "    ln -s %2 %1\n";

constexpr std::string_view kDefaultAdapter = "/dev/ttyUSB0";

// A TCP line: %1 host:port, %2 the reason, %3 what to check.
constexpr std::string_view kNetworkHeader = "Не удалось соединиться с %1: %2. %3\n";
constexpr std::string_view kNetworkSystem = "Сообщение системы: %1.\n";

// The advice is stored without its final full stop, which NetworkMessage adds.
struct NetworkText {
  NetworkFailure failure;
  std::string_view reason;
  std::string_view advice;
};
// Keep one row for each NetworkFailure value: NetworkMessage uses the row it finds without
// comparing it with end().
constexpr std::array<NetworkText, 6> kNetworkTexts{{
    {NetworkFailure::kRefused, "соединение отвергнуто",
     "Проверьте адрес и порт преобразователя и что он в режиме TCP-сервера"},
    {NetworkFailure::kHostNotFound, "узел не найден",
     "Проверьте имя узла в адресе и настройки DNS компьютера"},
    {NetworkFailure::kUnreachable, "сеть недоступна",
     "Проверьте сетевое подключение компьютера и маршрут до преобразователя"},
    {NetworkFailure::kTimedOut, "нет ответа за 10 с",
     "Проверьте, что преобразователь включен и доступен по сети и что порт не закрыт сетевым экраном"},
    {NetworkFailure::kClosedByPeer, "соединение закрыто преобразователем",
     "Преобразователь обычно принимает одно соединение: проверьте, что с ним не работает другая программа"},
    {NetworkFailure::kOther, "ошибка сети", "Проверьте адрес и порт преобразователя и сетевое подключение"},
}};

// Fills %1 .. %9 of a text, left to right.
std::string Fill(std::string_view text, std::initializer_list<std::string> args) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // '1' becomes index 0. A character below '1', such as the '\0' used at the end of the text,
    // wraps to a huge index, but the digit test in the condition keeps it out.
    const auto n = static_cast<std::size_t>(next - '1');
    if (text[i] == '%' && next >= '1' && next <= '9' && n < args.size()) {
      // The inserted value is not scanned again, so a "%2" inside a device name stays as it is. A
      // placeholder without an argument is copied literally by the other branch.
      out += *(args.begin() + n);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Octal(unsigned mode) {
  std::string digits;
  // Takes three bits at a time from the owner's down to the others': mode 0660 gives 6, 6, 0 and
  // so "660".
  for (int shift = 6; shift >= 0; shift -= 3) digits += static_cast<char>('0' + ((mode >> shift) & 7u));
  return digits;
}

// 060 is the group's read bit (040) plus its write bit (020), and both must be set: 0660 passes,
// 0640 leaves 040 and fails.
bool GroupMayReadWrite(unsigned mode) { return (mode & 060u) == 060u; }

// The order of the tests matters. An empty group means the device's owner and mode were not read,
// so only "ls -l" can be suggested. The root group comes before membership because nobody is to be
// added to it. A session that already carries the group was refused all the same, so a new login
// would not help and the rights are to blame. What remains is joining the group or logging in
// again, plus a chmod when the group itself lacks read or write.
std::string AccessAdvice(const PortOpenDiagnosis& why) {
  const std::string device = ShellWord(why.mapping.device);
  if (why.group.empty()) return Fill(kGroupUnknown, {device});
  const std::string mode = Octal(why.mode);
  if (why.groupIsRoot) return Fill(kRootGroup, {mode, std::string(kSerialGroup), device, why.user});
  if (why.sessionInGroup) return Fill(kInGroupWithoutRights, {why.group, mode, why.user, device});
  std::string advice = Fill(why.userInGroup ? kInGroupNotInSession : kNotInGroup, {why.group, mode, why.user});
  if (!GroupMayReadWrite(why.mode)) advice += Fill(kGroupLacksRights, {why.group, device});
  return advice;
}

}  // namespace

// The conditions mirror the path through AccessAdvice that ends in kNotInGroup, so the command is
// offered just when the message prints it; change both together. A user already listed in the
// group needs only a new login and gets no command.
std::string GroupJoinCommand(const PortOpenDiagnosis& why) {
  const bool notInGroup = why.failure == PortOpenFailure::kAccessDenied && !why.group.empty() && !why.groupIsRoot &&
                          !why.sessionInGroup && !why.userInGroup;
  return notInGroup ? Fill(kJoinGroupCommand, {why.group}) : std::string();
}

namespace {

std::string BusyAdvice(const PortOpenDiagnosis& why) {
  // No process number means that no lock file named a live holder.
  if (why.lockPid <= 0) return std::string(kHolderUnknown);
  const std::string pid = std::to_string(why.lockPid);
  const std::string holder = why.lockProcess.empty() ? pid : Fill(kProcessWithName, {pid, why.lockProcess});
  return Fill(kHeldBy, {holder, why.lockFile});
}

std::string LinkAdvice(const PortOpenDiagnosis& why) {
  const std::string link = ShellWord(why.mapping.link.string());
  // Without an adapter found on the machine, the command still needs a device to show, so the
  // usual name stands in as an example.
  const std::string adapter = ShellWord(why.suggestedDevice.empty() ? std::string(kDefaultAdapter)
                                                                     : why.suggestedDevice);
  switch (why.failure) {
    case PortOpenFailure::kMissing:
      if (why.mapping.kind == PortLink::kSymlink) {
        // This link already exists, so its command uses "ln -sf" to replace it; the kNone case
        // below creates a new one with plain "ln -s".
        return Fill(kLinkToNothing, {link, why.mapping.device, adapter});
      }
      if (why.mapping.kind == PortLink::kNone) return Fill(kMakeTheLink, {std::to_string(why.port), link, adapter});
      return std::string(kCheckTheAdapter);
    case PortOpenFailure::kNotALink:
      return Fill(kReplaceWithALink, {link, adapter});
    case PortOpenFailure::kOther:
      // The default device was tried here only because there was no link, so a USB adapter may be
      // what the operator meant. With a link or a fixed device there is nothing to add.
      if (why.mapping.kind == PortLink::kNone) return Fill(kLinkForAnAdapter, {link, adapter});
      return {};
    default:
      return {};
  }
}

std::string DeviceLine(const PortOpenDiagnosis& why) {
  const std::string link = why.mapping.link.string();
  switch (why.mapping.kind) {
    case PortLink::kSymlink: return Fill(kDeviceByLink, {why.mapping.device, link});
    case PortLink::kNone:
      // MapSerialPort leaves the device empty for port 0, since ttyS numbers are one below the
      // port's.
      if (why.mapping.device.empty()) return Fill(kNoDefaultDevice, {std::to_string(why.port), link});
      return Fill(kDeviceByDefault, {why.mapping.device, link});
    case PortLink::kNotALink: return Fill(kDeviceNotALink, {link});
    case PortLink::kFixed: break;
  }
  return Fill(kDeviceFixed, {why.mapping.device});
}

}  // namespace

std::string ShellWord(const std::string& path) {
  // An empty path does not count as plain: it is quoted as '' so that the command keeps its
  // argument.
  const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+~").find(c) != std::string_view::npos;
  });
  if (plain) return path;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: a'b becomes 'a'\''b'.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

namespace {

std::string NetworkMessage(const PortOpenDiagnosis& why) {
  const auto text = std::find_if(kNetworkTexts.begin(), kNetworkTexts.end(),
                                 [&](const NetworkText& t) { return t.failure == why.network; });
  std::string message =
      Fill(kNetworkHeader, {TcpAddressText(why.address), std::string(text->reason), std::string(text->advice) + "."});
  // The other failures are already named exactly by their row, so the system's words would only
  // repeat them.
  if (why.network == NetworkFailure::kOther && !why.systemReason.empty())
    message += Fill(kNetworkSystem, {why.systemReason});
  return message;
}

}  // namespace

std::string PortOpenMessage(const PortOpenDiagnosis& why) {
  if (why.failure == PortOpenFailure::kNetwork) return NetworkMessage(why);
  const auto reason = std::find_if(kReasons.begin(), kReasons.end(),
                                   [&](const FailureText& t) { return t.failure == why.failure; });
  if (reason == kReasons.end()) return {};
  const std::string header =
      why.port == kPortOfChosenDevice ? std::string(kHeaderOfDevice) : Fill(kHeader, {std::to_string(why.port)});
  std::string text = header + DeviceLine(why);
  text += why.systemReason.empty() ? Fill(kReason, {std::string(reason->reason)})
                                   : Fill(kReasonWithSystem, {std::string(reason->reason), why.systemReason});
  std::string advice;
  switch (why.failure) {
    case PortOpenFailure::kAccessDenied: advice = AccessAdvice(why); break;
    case PortOpenFailure::kBusy: advice = BusyAdvice(why); break;
    default: advice = LinkAdvice(why); break;
  }
  // The text so far ends in a line break, so one more sets the advice off by a blank line.
  // LinkAdvice can return nothing, and then no blank line is left hanging.
  if (!advice.empty()) text += "\n" + advice;
  return text;
}

}  // namespace talvik
