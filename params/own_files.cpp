/*
 * Keeps a process-wide set of the paths opened here and decides by it whether a name is appended
 * to or must be created exclusively. Callers' paths are first reduced to one key form, then looked
 * up under a single mutex. An entry lasts until ForgetOwnFile or the end of the process, so a
 * regular file left by an earlier run counts as another program's.
 */
#include "own_files.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace talvik {

namespace {

std::mutex gMutex;
std::set<std::filesystem::path>& Made() {
  static std::set<std::filesystem::path> made;
  return made;
}

// Makes spellings such as arc/../arc/a.txt and arc/a.txt one key. The work is on the text alone:
// links are not resolved.
std::filesystem::path Key(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(path, ec);
  return (ec ? path : full).lexically_normal();
}

// Null with errno EEXIST when the name is taken.
std::FILE* CreateExclusive(const std::filesystem::path& path) {
#ifdef _WIN32
  const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = ::_fdopen(fd, "ab");
  if (f == nullptr) ::_close(fd);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "ab");
  if (f == nullptr) ::close(fd);
#endif
  return f;
}

// Judges a link itself, not its target; a missing path gives false.
bool HoldsRegularFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

}  // namespace

std::FILE* OpenOwnFile(const std::filesystem::path& path, bool& taken) {
  taken = false;
  const std::filesystem::path key = Key(path);
  std::lock_guard lock(gMutex);
  errno = 0;
  std::FILE* f = nullptr;
  if (Made().count(key) != 0) {
    // Mode "ab" also makes the file anew if it has been removed from the disk since it was
    // recorded.
    f = std::fopen(path.string().c_str(), "ab");
  } else {
    f = CreateExclusive(path);
    if (f == nullptr && errno == EEXIST) {
      // A regular file is another program's report; anything else in the
      // way (a folder, a link to a device) is opened as ever, to fail with
      // its own reason or be written.
      if (HoldsRegularFile(path)) taken = true;
      else f = std::fopen(path.string().c_str(), "ab");
    }
    if (f != nullptr) Made().insert(key);
  }
  // Must come before the first write on the stream.
  if (f != nullptr) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

bool IsOwnFile(const std::filesystem::path& path) {
  const std::filesystem::path key = Key(path);
  std::lock_guard lock(gMutex);
  return Made().count(key) != 0;
}

bool OwnOrFree(const std::filesystem::path& path) { return IsOwnFile(path) || !HoldsRegularFile(path); }

void ForgetOwnFile(const std::filesystem::path& path) {
  const std::filesystem::path key = Key(path);
  std::lock_guard lock(gMutex);
  Made().erase(key);
}

}  // namespace talvik
