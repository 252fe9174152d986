#pragma once
// Pieces the fault tests share: file bytes (the temporary $TALVIK_HOME is
// talvik_home.h, the tmpfs mount tmpfs_mount.h).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "talvik_home.h"
#include "tmpfs_mount.h"

namespace talvik::testing {

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace talvik::testing
