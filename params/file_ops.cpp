#include "file_ops.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvik {

#ifdef _WIN32

std::int64_t EndOffset(std::FILE* f) { return _lseeki64(_fileno(f), 0, SEEK_END); }

void CutTo(std::FILE* f, std::int64_t size) {
  if (size >= 0) (void)_chsize_s(_fileno(f), size);
}

int SyncToDisk(std::FILE* f) { return _commit(_fileno(f)) == 0 ? 0 : errno; }

// An open file keeps its name on Windows: its folder cannot be removed.
bool NameRemoved(std::FILE*) { return false; }

#else

std::int64_t EndOffset(std::FILE* f) { return ::lseek(::fileno(f), 0, SEEK_END); }

void CutTo(std::FILE* f, std::int64_t size) {
  // A trim that fails too adds nothing to the write error the caller reports.
  if (size >= 0 && ::ftruncate(::fileno(f), static_cast<off_t>(size)) != 0) return;
}

int SyncToDisk(std::FILE* f) {
  if (::fsync(::fileno(f)) == 0) return 0;
  // Pipes and some file systems cannot sync; that is no write failure.
  return errno == EINVAL || errno == EROFS ? 0 : errno;
}

bool NameRemoved(std::FILE* f) {
  struct stat st {};
  return ::fstat(::fileno(f), &st) == 0 && st.st_nlink == 0;
}

#endif

}  // namespace talvik
