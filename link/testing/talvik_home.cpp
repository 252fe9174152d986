#include "talvik_home.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace talvik::testing {

TalvikHome::TalvikHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "talvik-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  std::filesystem::create_directory(root_ / "arc");
  if (const char* old = ::getenv("TALVIK_HOME")) {
    saved_ = old;
    hadOld_ = true;
  }
  ::setenv("TALVIK_HOME", root_.c_str(), 1);
}

TalvikHome::~TalvikHome() {
  if (hadOld_) ::setenv("TALVIK_HOME", saved_.c_str(), 1);
  else ::unsetenv("TALVIK_HOME");
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

}  // namespace talvik::testing
