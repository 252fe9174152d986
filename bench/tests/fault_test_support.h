#pragma once
// Pieces the fault tests share: a temporary $TALVIK_HOME with its arc
// folder, file bytes, and a mount that is always undone.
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

namespace talvik::testing {

// A fresh folder used as $TALVIK_HOME for the test's life, with arc/ in it.
class TalvikHome {
 public:
  TalvikHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talvik-faults-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directory(root_ / "arc");
    const char* old = std::getenv("TALVIK_HOME");
    if (old != nullptr) saved_ = old;
    hadOld_ = old != nullptr;
    ::setenv("TALVIK_HOME", root_.c_str(), 1);
  }
  ~TalvikHome() {
    if (hadOld_) ::setenv("TALVIK_HOME", saved_.c_str(), 1);
    else ::unsetenv("TALVIK_HOME");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TalvikHome(const TalvikHome&) = delete;
  TalvikHome& operator=(const TalvikHome&) = delete;
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::string saved_;
  bool hadOld_ = false;
};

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
