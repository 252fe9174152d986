// The Qt serial layer telling why a port did not open, on real devices: a
// missing one, a comN that is not a link, a pseudo-terminal held by another
// program (its lock file, or TIOCEXCL) and one the user may not open.
#include "qt_serial_library.h"

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "port_open_probe.h"
#include "pty_meter.h"
#include "talvik_home.h"

namespace talvik {
namespace {

using testing::PtyPair;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

QtSerialLibrary::DeviceMapper Device(const std::string& path) {
  return [path](std::uint8_t) { return path; };
}

int Open(QtSerialLibrary& serial, std::uint8_t port) { return serial.OpenCom(port, 9600, 8, 0, 0); }

// A process that only lives: the holder of a port. Ended in the destructor.
class LiveProcess {
 public:
  LiveProcess() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Until the child has become "sleep" its name is still the test's: a
    // lock file read meanwhile would name the wrong program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pid_ > 0 && Name() != "sleep" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::string Name() const {
    std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
  }
  ~LiveProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  LiveProcess(const LiveProcess&) = delete;
  LiveProcess& operator=(const LiveProcess&) = delete;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// A lock file in the system's lock folder as another Qt program leaves it
// (pid, program name, host name); removed in the destructor. Qt Serial Port
// honours it while that program runs; a lock naming only a pid it takes for
// stale.
class LockFile {
 public:
  LockFile(const std::string& device, pid_t pid, const std::string& program)
      : path_(fs::path("/var/lock") / LockFileName(device)) {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::ofstream out(path_);
    out << pid << "\n" << program << "\n" << host << "\n";
    written_ = static_cast<bool>(out);
  }
  ~LockFile() {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  bool Written() const { return written_; }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
  bool written_ = false;
};

// Runs body in a child process and returns what it wrote to its pipe; the
// child is ended if it takes longer than ten seconds.
std::string InChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string out = body();
    const ssize_t n = ::write(fds[1], out.data(), out.size());
    ::_exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(pid, SIGKILL);
      got += "\n(child timed out)";
      break;
    }
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return got;
}

// In a child: become nobody when we are root, so that permissions count.
bool BecomeUnprivileged() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// One line per fact, for the parent to check.
std::string Facts(const QtSerialLibrary& serial, std::uint8_t port, int openResult) {
  const PortOpenDiagnosis why = serial.OpenFailure(port);
  return "result=" + std::to_string(openResult) + "\nfailure=" + std::to_string(static_cast<int>(why.failure)) +
         "\ngroup=" + why.group + "\nuser=" + why.user + "\nin=" + std::to_string(why.userInGroup) +
         "\npid=" + std::to_string(why.lockPid) + "\n" + PortOpenMessage(why);
}

std::string Line(const std::string& key, const std::string& value) { return key + "=" + value + "\n"; }

TEST(QtPortOpen, AMissingDeviceBehindAComLink) {
  testing::TalvikHome home;
  fs::create_symlink("/dev/talvik-no-such-adapter", home.Root() / "com3");
  QtSerialLibrary serial;
  EXPECT_EQ(Open(serial, 3), -1);
  const PortOpenDiagnosis why = serial.OpenFailure(3);
  EXPECT_EQ(why.failure, PortOpenFailure::kMissing);
  EXPECT_EQ(why.mapping.kind, PortLink::kSymlink);
  EXPECT_EQ(why.mapping.device, "/dev/talvik-no-such-adapter");
  const std::string text = PortOpenMessage(why);
  EXPECT_NE(text.find("Не удалось открыть порт COM3.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("указывает на /dev/talvik-no-such-adapter, а такого устройства нет"), std::string::npos) << text;
  EXPECT_NE(text.find("ln -sf "), std::string::npos) << text;
}

TEST(QtPortOpen, AComNThatIsNotALinkOpensNothingAndIsNamed) {
  testing::TalvikHome home;
  std::ofstream(home.Root() / "com1") << "/dev/ttyUSB0\n";  // the device name typed into a file
  EXPECT_EQ(SerialDeviceForPort(1), "");
  QtSerialLibrary serial;
  EXPECT_EQ(Open(serial, 1), -1);
  EXPECT_FALSE(serial.IsOpen(1));
  const PortOpenDiagnosis why = serial.OpenFailure(1);
  EXPECT_EQ(why.failure, PortOpenFailure::kNotALink);
  const std::string text = PortOpenMessage(why);
  EXPECT_NE(text.find((home.Root() / "com1").string() + " есть, но это не символическая ссылка"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("/dev/ttyS0"), std::string::npos) << text;
}

TEST(QtPortOpen, AGoodOpenClearsTheLastFailure) {
  PtyPair pty;
  std::string device = "/dev/talvik-no-such-adapter";
  QtSerialLibrary serial([&](std::uint8_t) { return device; });
  EXPECT_EQ(Open(serial, 1), -1);
  EXPECT_EQ(serial.OpenFailure(1).failure, PortOpenFailure::kMissing);
  device = pty.SlavePath();
  EXPECT_EQ(Open(serial, 1), 0);
  EXPECT_EQ(serial.OpenFailure(1).failure, PortOpenFailure::kNone);
}

TEST(QtPortOpen, APortHeldByAnotherLayerNamesThisProcess) {
  PtyPair pty;
  QtSerialLibrary first(Device(pty.SlavePath()));
  QtSerialLibrary second(Device(pty.SlavePath()));
  ASSERT_EQ(Open(first, 1), 0);
  EXPECT_EQ(Open(second, 1), -1);
  const PortOpenDiagnosis why = second.OpenFailure(1);
  EXPECT_EQ(why.failure, PortOpenFailure::kBusy);
  EXPECT_EQ(why.lockPid, ::getpid());
  EXPECT_EQ(why.lockFile, "/var/lock/" + LockFileName(pty.SlavePath()));
}

TEST(QtPortOpen, APortWhoseLockFileNamesALiveProcessIsBusyAndNamesIt) {
  PtyPair pty;
  LiveProcess holder;
  ASSERT_GT(holder.Pid(), 0);
  LockFile lock(pty.SlavePath(), holder.Pid(), "sleep");
  if (!lock.Written()) GTEST_SKIP() << "cannot write " << lock.Path();
  QtSerialLibrary serial(Device(pty.SlavePath()));
  EXPECT_EQ(Open(serial, 1), -1);
  const PortOpenDiagnosis why = serial.OpenFailure(1);
  EXPECT_EQ(why.failure, PortOpenFailure::kBusy);
  EXPECT_EQ(why.lockPid, holder.Pid());
  EXPECT_EQ(why.lockProcess, "sleep");
  const std::string text = PortOpenMessage(why);
  EXPECT_NE(text.find("Порт держит процесс " + std::to_string(holder.Pid()) + " (sleep): так записано в файле блокировки " +
                      lock.Path()),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Permission error"), std::string::npos) << text;
}

TEST(QtPortOpen, AnExclusivelyOpenedPortIsBusy) {
  PtyPair pty;
  ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0666), 0);
  ASSERT_EQ(::ioctl(pty.Slave(), TIOCEXCL), 0);  // as a program that keeps the port to itself
  const std::string facts = InChild([&] {
    if (!BecomeUnprivileged()) return std::string("no drop");
    QtSerialLibrary serial(Device(pty.SlavePath()));
    const int result = Open(serial, 1);
    return Facts(serial, 1, result);
  });
  if (facts == "no drop") GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_NE(facts.find(Line("result", "-1")), std::string::npos) << facts;
  EXPECT_NE(facts.find(Line("failure", std::to_string(static_cast<int>(PortOpenFailure::kBusy)))), std::string::npos)
      << facts;
  EXPECT_NE(facts.find("Причина: порт занят другой программой ("), std::string::npos) << facts;
  EXPECT_NE(facts.find("Какая программа держит порт, неизвестно"), std::string::npos) << facts;
}

TEST(QtPortOpen, ADeviceTheUserMayNotOpenNamesItsGroupAndTheCommand) {
  PtyPair pty;
  const std::string device = pty.SlavePath();
  // As a serial port is on Debian: root's, the group dialout's, mode 660.
  if (::geteuid() == 0) {
    if (const group* dialout = ::getgrnam("dialout")) {
      ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
    }
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
  } else {
    ASSERT_EQ(::chmod(device.c_str(), 0), 0);  // our own pty: closed even to its owner
  }
  struct stat st {};
  ASSERT_EQ(::stat(device.c_str(), &st), 0);
  const group* owner = ::getgrgid(st.st_gid);
  ASSERT_NE(owner, nullptr);
  const std::string groupName = owner->gr_name;
  const std::string facts = InChild([&] {
    if (!BecomeUnprivileged()) return std::string("no drop");
    QtSerialLibrary serial(Device(device));
    const int result = Open(serial, 1);
    return Facts(serial, 1, result);
  });
  if (facts == "no drop") GTEST_SKIP() << "cannot become an unprivileged user";
  EXPECT_NE(facts.find(Line("result", "-1")), std::string::npos) << facts;
  EXPECT_NE(facts.find(Line("failure", std::to_string(static_cast<int>(PortOpenFailure::kAccessDenied)))),
            std::string::npos)
      << facts;
  EXPECT_NE(facts.find(Line("group", groupName)), std::string::npos) << facts;
  EXPECT_NE(facts.find("Причина: нет прав на чтение и запись устройства"), std::string::npos) << facts;
  // No one is told to join root: then the device is to go to the serial ports' group.
  const std::string joined = groupName == "root" ? "dialout" : groupName;
  EXPECT_NE(facts.find("    sudo usermod -aG " + joined + " $USER\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("войдите снова"), std::string::npos) << facts;
  if (::geteuid() == 0 && groupName == "dialout") {
    EXPECT_NE(facts.find(Line("user", "nobody")), std::string::npos) << facts;
    EXPECT_NE(facts.find(Line("in", "0")), std::string::npos) << facts;
    EXPECT_NE(facts.find("группе dialout (права 660); пользователь nobody в нее не входит"), std::string::npos)
        << facts;
    EXPECT_EQ(facts.find("chmod"), std::string::npos) << facts;
  }
}

}  // namespace
}  // namespace talvik
