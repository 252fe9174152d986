/*
 * Makes scratch folders and points TALVIK_HOME at one while an object lives. The destructor puts
 * the variable back before it removes the folder. The variable belongs to the whole process, so
 * objects whose lives overlap must end in reverse order of creation.
 */
#include "talvik_home.h"

#include <stdlib.h>

#include <random>
#include <stdexcept>
#include <system_error>

namespace talvik::testing {

#ifdef _WIN32
// The MinGW runtime has neither mkdtemp nor setenv.
std::filesystem::path MakeScratchFolder(const std::string& stem) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto p = std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(random()));
    // False means the folder already exists, so another number is drawn; other failures throw.
    if (std::filesystem::create_directory(p)) return p;
  }
  throw std::runtime_error("no scratch folder");
}
#else
std::filesystem::path MakeScratchFolder(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}
#endif

namespace {

#ifdef _WIN32
void SetVariable(const char* value) { ::_putenv_s("TALVIK_HOME", value); }
// With this runtime an empty value removes the variable.
void UnsetVariable() { ::_putenv_s("TALVIK_HOME", ""); }
#else
void SetVariable(const char* value) { ::setenv("TALVIK_HOME", value, 1); }
void UnsetVariable() { ::unsetenv("TALVIK_HOME"); }
#endif

}  // namespace

TalvikHome::TalvikHome() {
  root_ = MakeScratchFolder("talvik-test");
  std::filesystem::create_directory(root_ / "arc");
  if (const char* old = ::getenv("TALVIK_HOME")) {
    // Copied, because setting the variable may invalidate the pointer from getenv.
    saved_ = old;
    hadOld_ = true;
  }
  SetVariable(root_.string().c_str());
}

TalvikHome::~TalvikHome() {
  if (hadOld_) SetVariable(saved_.c_str());
  else UnsetVariable();
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(root_, ec);
}

}  // namespace talvik::testing
