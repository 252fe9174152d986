/*
 * Works out why a serial port failed to open and fills the PortOpenDiagnosis that the message is
 * written from. DiagnosePortOpen starts from the opener's errno or text and, except on Windows,
 * questions the system itself: the mapping, the device node, lock files, access rights and last
 * the errno. It returns at the first answer that explains the failure, so the order of the checks
 * decides which cause is reported. On Windows the result stays kOther with the reason it was
 * given.
 */
#include "port_open_probe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvik {

namespace fs = std::filesystem;

namespace {

// Where serial programs (and Qt Serial Port) keep their lock files.
constexpr std::array<std::string_view, 2> kLockDirectories{"/var/lock", "/run/lock"};
// The adapters an operator is most likely to link a port to, best first.
constexpr std::array<std::string_view, 2> kAdapterPrefixes{"ttyUSB", "ttyACM"};
constexpr std::string_view kDevPrefix = "/dev/";

std::string SystemText(int error) { return error != 0 ? std::string(std::strerror(error)) : std::string(); }

#ifndef _WIN32

struct LockHolder {
  std::string file;
  long pid = 0;
};

// The first number in a lock file: "  1234\n" (the old uucp form) or
// "1234\nprogram\nhost\n" (Qt's form).
long LockFilePid(const fs::path& file) {
  std::ifstream in(file);
  long pid = 0;
  // An empty or non-numeric file gives 0, which ProcessAlive rejects.
  if (!(in >> pid)) return 0;
  return pid;
}

// Signal 0 delivers nothing and only tests that the process exists; EPERM means it does but
// belongs to another user. The pid > 0 test comes first because kill() takes 0 and negative
// numbers as process groups.
bool ProcessAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

std::string ProcessName(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// A lock file of the device (by the name it was given or its real name)
// that names a live process.
LockHolder FindLockHolder(const std::string& device) {
  std::vector<std::string> names{LockFileName(device)};
  std::error_code ec;
  const fs::path real = fs::canonical(device, ec);
  // A device given through a link may be locked under either name: for a link /dev/modem to
  // /dev/ttyUSB0 both LCK..modem and LCK..ttyUSB0 are looked up.
  if (!ec && real.string() != device) names.push_back(LockFileName(real.string()));
  for (std::string_view dir : kLockDirectories) {
    for (const std::string& name : names) {
      const fs::path file = fs::path(dir) / name;
      if (!fs::exists(file, ec)) continue;
      const long pid = LockFilePid(file);
      // A lock left behind by a process that has ended is passed over and the search goes on.
      if (ProcessAlive(pid)) return LockHolder{file.string(), pid};
    }
  }
  return {};
}

std::string GroupName(gid_t gid) {
  if (const group* g = ::getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

bool SessionHasGroup(gid_t gid) {
  // The effective group is tested apart because getgroups() need not include it.
  if (::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  const int got = ::getgroups(n, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

bool DatabaseListsUserInGroup(const passwd& user, gid_t gid) {
  if (user.pw_gid == gid) return true;
  int n = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  // When 64 entries are too few, the call fails and sets n to the number needed, so the second try
  // has room.
  if (::getgrouplist(user.pw_name, user.pw_gid, groups.data(), &n) < 0) {
    groups.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(user.pw_name, user.pw_gid, groups.data(), &n) < 0) return false;
  }
  return std::find(groups.begin(), groups.begin() + n, gid) != groups.begin() + n;
}

void DescribeAccess(PortOpenDiagnosis& why, const struct stat& st) {
  why.group = GroupName(st.st_gid);
  why.groupIsRoot = st.st_gid == 0;
  why.mode = static_cast<unsigned>(st.st_mode) & 0777u;
  why.sessionInGroup = SessionHasGroup(st.st_gid);
  if (const passwd* user = ::getpwuid(::geteuid())) {
    why.user = user->pw_name;
    // A session that carries the group counts as membership even when the database does not list
    // the user.
    why.userInGroup = why.sessionInGroup || DatabaseListsUserInGroup(*user, st.st_gid);
  } else {
    why.user = std::to_string(::geteuid());
    why.userInGroup = why.sessionInGroup;
  }
}

std::string SuggestedAdapter() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    for (std::size_t rank = 0; rank < kAdapterPrefixes.size(); ++rank) {
      // The rank goes in front as one digit so that a plain sort puts "0/dev/ttyUSB1" before
      // "1/dev/ttyACM0"; substr(1) below removes it. This holds for up to ten prefixes.
      if (name.starts_with(kAdapterPrefixes[rank])) found.push_back(std::to_string(rank) + entry.path().string());
    }
  }
  if (found.empty()) return {};
  std::sort(found.begin(), found.end());  // ttyUSB before ttyACM, then by name
  return found.front().substr(1);
}

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR || error == ENODEV || error == ENXIO; }

#endif

}  // namespace

std::string LockFileName(const std::string& device) {
  std::string name = device.starts_with(kDevPrefix) ? device.substr(kDevPrefix.size()) : device;
  std::replace(name.begin(), name.end(), '/', '_');
  return "LCK.." + name;
}

PortOpenDiagnosis DiagnosePortOpen(unsigned port, const PortMapping& mapping, int openErrno,
                                   const std::string& layerReason) {
  PortOpenDiagnosis why;
  why.port = port;
  why.mapping = mapping;
  why.failure = PortOpenFailure::kOther;
  why.systemReason = openErrno != 0 ? SystemText(openErrno) : layerReason;
#ifndef _WIN32
  if (mapping.kind == PortLink::kNotALink) {
    why.failure = PortOpenFailure::kNotALink;
    why.systemReason.clear();
    why.suggestedDevice = SuggestedAdapter();
    return why;
  }
  if (mapping.device.empty()) {  // port 0: no default device, and no link either
    why.failure = PortOpenFailure::kMissing;
    why.systemReason.clear();
    why.suggestedDevice = SuggestedAdapter();
    return why;
  }
  struct stat st {};
  if (::stat(mapping.device.c_str(), &st) != 0) {
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    why.systemReason = SystemText(error);
    if (error == EACCES) {
      why.failure = PortOpenFailure::kAccessDenied;  // a folder on the way is closed to us
      return why;
    }
    why.failure = PortOpenFailure::kMissing;
    why.suggestedDevice = SuggestedAdapter();
    return why;
  }
  // A holder named by a lock file is the surest word: check it first.
  if (const LockHolder holder = FindLockHolder(mapping.device); holder.pid > 0) {
    why.failure = PortOpenFailure::kBusy;
    why.lockFile = holder.file;
    why.lockPid = holder.pid;
    why.lockProcess = ProcessName(holder.pid);
    if (openErrno != EBUSY) why.systemReason.clear();  // the layer's words were about the lock, not the device
    return why;
  }
  // Asks again about the rights, so a refusal is noticed even when the opener passed on no errno
  // or a different one.
  const bool refused = ::access(mapping.device.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
  if (openErrno == EACCES || openErrno == EPERM || refused) {
    why.failure = PortOpenFailure::kAccessDenied;
    why.systemReason = SystemText(openErrno == EPERM ? EPERM : EACCES);
    DescribeAccess(why, st);
    return why;
  }
  if (openErrno == EBUSY) {
    // No lock file named a holder, so lockPid stays 0 and the message says the program is unknown.
    why.failure = PortOpenFailure::kBusy;
    return why;
  }
  if (IsMissing(openErrno)) {
    why.failure = PortOpenFailure::kMissing;
    why.suggestedDevice = SuggestedAdapter();
    return why;
  }
  // The failure stays kOther; LinkAdvice uses a suggested adapter here only when the port has no
  // link.
  if (mapping.kind == PortLink::kNone) why.suggestedDevice = SuggestedAdapter();
#endif
  return why;
}

}  // namespace talvik
