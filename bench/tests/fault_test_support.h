#pragma once
// Pieces the fault tests share: file bytes and a mount that is always
// undone (the temporary $TALVIK_HOME is talvik_home.h).
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "talvik_home.h"

namespace talvik::testing {

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A tmpfs mounted over a folder until the guard ends (lazily detached when
// a file on it is still open). Only root may mount; Reason() says why not.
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

}  // namespace talvik::testing
