#pragma once
// Shared pieces of the params tests: a temporary directory, file bytes,
// CR LF lines, and a fake meter that answers parameter reads from a map.
#include <gtest/gtest.h>

#include "cp1251.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exchange.h"
#include "fake_meter_line.h"
#include "headless_host.h"
#include "meter_link.h"
#include "talvik_home.h"

namespace talvik::testing {

class TempDir {
 public:
  TempDir() {
    path_ = MakeScratchFolder("talvik-params");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines of a code page 1251 file whose every line ends in CR LF, decoded to
// UTF-8; a stray LF or a missing last line end fails the test.
inline std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "last line has no CR LF";
      lines.push_back(bytes.substr(start));
      break;
    }
    std::string line = bytes.substr(start, end - start);
    EXPECT_EQ(line.find('\n'), std::string::npos) << "bare LF in a line";
    EXPECT_EQ(line.find('\r'), std::string::npos) << "bare CR in a line";
    lines.push_back(Utf8FromCp1251(line));
    start = end + 2;
  }
  return lines;
}

inline std::uint32_t FloatBits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Answers ReadParameter from a map (0.0 for numbers not in it); numbers in
// `silent` get no answer at all.
struct ParameterMeter {
  std::map<int, float> values;
  std::set<int> silent;

  void Attach(FakeMeterLine& line) {
    line.responder = [this](const std::vector<std::uint8_t>& rq) -> std::optional<std::vector<std::uint8_t>> {
      if (rq.size() < 11 || rq[2] != kCmdReadParameter) return std::nullopt;
      const int index = rq[3];
      if (silent.count(index) != 0) return std::nullopt;
      const auto it = values.find(index);
      const float v = it == values.end() ? 0.0f : it->second;
      return FakeMeterLine::Answer(rq[1], rq[2], rq[3], 0, FloatBits(v));
    };
  }
};

// Parameter numbers of the ReadParameter requests sent, in order.
inline std::vector<int> ParameterRequests(const FakeMeterLine& line) {
  std::vector<int> out;
  for (const SentRequest& r : line.sent) {
    if (r.bytes.size() >= 4 && r.bytes[2] == kCmdReadParameter) out.push_back(r.bytes[3]);
  }
  return out;
}

inline MeterLink MakeLink(SerialLibrary& serial, LinkPump& pump) {
  MeterLink link;
  link.serial = &serial;
  link.pump = &pump;
  link.session.portNumber = 1;
  link.session.deviceAddress = 1;
  return link;
}

}  // namespace talvik::testing
