#pragma once
// A tmpfs mounted over a folder until the guard ends (lazily detached when
// a file on it is still open), for the tests of a read-only or full disk.
// Only root may mount; Reason() says why not. Linux only.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace talvik::testing {

class TmpfsMount {
 public:
  TmpfsMount(const std::filesystem::path& at, const std::string& options, unsigned long flags = 0) : at_(at) {
    if (::geteuid() != 0) {
      reason_ = "needs root to mount a tmpfs";
      return;
    }
    if (::mount("tmpfs", at.c_str(), "tmpfs", flags, options.c_str()) != 0) {
      reason_ = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~TmpfsMount() { Unmount(); }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Reason() const { return reason_; }
  void Unmount() {
    if (!mounted_) return;
    if (::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
    mounted_ = false;
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string reason_;
};

// Fills the file system that holds dir to the last block with dir/filler;
// false when the file cannot be made.
inline bool FillDisk(const std::filesystem::path& dir) {
  std::FILE* f = std::fopen((dir / "filler").c_str(), "wb");
  if (f == nullptr) return false;
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  std::fclose(f);
  return true;
}

}  // namespace talvik::testing
