#pragma once
// A small archive meter on the fake line: answers every archive exchange
// from a table keyed by (command, kind, item, stamp), 0 when not listed,
// and a bench of the window's state pieces for running the jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "archive_jobs.h"
#include "column_format.h"
#include "cp1251.h"
#include "exchange.h"
#include "fake_meter_line.h"
#include "headless_host.h"

namespace talvik::testing {

// One request as the meter saw it.
struct ArchiveAsk {
  std::uint8_t code;
  std::uint8_t item;
  std::uint8_t kind;
  std::uint32_t stamp;
  bool operator==(const ArchiveAsk&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ArchiveAsk& a) {
  return os << "{code " << int(a.code) << " item " << int(a.item) << " kind " << int(a.kind) << " stamp " << a.stamp
            << "}";
}

inline ArchiveAsk AskOf(const std::vector<std::uint8_t>& b) {
  return ArchiveAsk{b[2], b[3], b[4],
                    std::uint32_t(b[5]) | std::uint32_t(b[6]) << 8 | std::uint32_t(b[7]) << 16 | std::uint32_t(b[8]) << 24};
}

// The requests metersim received (its --transcript file): its "> " lines of hex bytes.
inline std::vector<ArchiveAsk> TranscriptAsks(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<ArchiveAsk> asks;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("> ", 0) != 0) continue;
    std::istringstream hex(line.substr(2));
    std::vector<std::uint8_t> bytes;
    unsigned v = 0;
    while (hex >> std::hex >> v) bytes.push_back(static_cast<std::uint8_t>(v));
    if (bytes.size() == 11) asks.push_back(AskOf(bytes));
  }
  return asks;
}

class ArchiveMeter {
 public:
  void Real(std::uint8_t kind, std::uint32_t stamp, std::uint8_t item, float v) {
    table_[{kCmdReadArchiveReal, kind, item, stamp}] = std::bit_cast<std::uint32_t>(v);
  }
  void Integer(std::uint8_t kind, std::uint32_t stamp, std::uint8_t item, std::uint32_t v) {
    table_[{kCmdReadArchiveInteger, kind, item, stamp}] = v;
  }
  // This exchange gets no answer at all: it uses up its attempts.
  void Silent(const ArchiveAsk& a) { silent_.push_back(a); }
  void AttachTo(FakeMeterLine& line) {
    line.responder = [this](const std::vector<std::uint8_t>& r) -> std::optional<std::vector<std::uint8_t>> {
      const ArchiveAsk a = AskOf(r);
      if (std::find(silent_.begin(), silent_.end(), a) != silent_.end()) return std::nullopt;
      const auto it = table_.find({a.code, a.kind, a.item, a.stamp});
      return FakeMeterLine::Answer(r[1], a.code, a.item, a.kind, it == table_.end() ? 0u : it->second);
    };
  }

 private:
  std::map<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint32_t>, std::uint32_t> table_;
  std::vector<ArchiveAsk> silent_;
};

// Everything a job takes, with a report file set in a fresh directory.
struct ArchiveBench {
  FakeMeterLine line;
  ArchiveMeter meter;
  MeterLink link;
  MeterValueTable values;
  EnergyUnit unit{" Гдж"};
  ColumnFormat format;
  CounterDivisor divisor;
  ArchiveStore store;
  DateSelection date;
  std::filesystem::path dir;
  ReportFileSet files;
  HeadlessHost host;
  ArchiveJobContext ctx{link, values, unit, format, divisor, store, date, files, host};

  explicit ArchiveBench(bool answering = true, bool openFiles = true) : dir(FreshDirectory()), files(dir) {
    link.serial = &line;
    link.pump = &host;
    link.session.portNumber = 1;
    link.session.deviceAddress = 1;
    if (answering) meter.AttachTo(line);
    values.Parameter(0) = 1234;
    values.Parameter(111) = 0.5;
    // Channel decimals 3, 4, 2, 0.
    values.Parameter(10) = 50;
    values.Parameter(20) = 5;
    values.Parameter(30) = 500;
    values.Parameter(40) = 20000;
    ComputeColumnFormat(values, format);
    host.now = {2011, 4, 20, 10, 0, 0};
    if (openFiles) files.Create("1234D2011_04_20_10_00");
  }
  ~ArchiveBench() {
    files.Close();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  static std::filesystem::path FreshDirectory() {
    static int n = 0;
    auto p = std::filesystem::temp_directory_path() /
             ("talvik_archives_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    std::filesystem::create_directories(p);
    return p;
  }

  std::vector<ArchiveAsk> Asks() const {
    std::vector<ArchiveAsk> v;
    for (const auto& s : line.sent) v.push_back(AskOf(s.bytes));
    return v;
  }

  // The lines of a report file, converted to UTF-8; every line must end in CR LF.
  std::vector<std::string> Lines(ReportFile f) const {
    std::ifstream in(files.PathOf(f), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string all = ss.str();
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < all.size()) {
      const std::size_t end = all.find("\r\n", pos);
      if (end == std::string::npos) {
        ADD_FAILURE() << "line without CR LF at byte " << pos;
        break;
      }
      out.push_back(Utf8FromCp1251(all.substr(pos, end - pos)));
      pos = end + 2;
    }
    return out;
  }
  std::string RawFile(ReportFile f) const {
    std::ifstream in(files.PathOf(f), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

// Compares line by line, naming the first lines that differ.
inline void ExpectLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i) {
    EXPECT_EQ(expected[i], actual[i]) << "line " << i + 1;
  }
  EXPECT_EQ(expected.size(), actual.size());
}

inline std::string Underscores(int n) { return std::string(static_cast<std::size_t>(n), '_'); }

// Asks of one record, in the order of the fetch.
inline void AppendRecordAsks(std::vector<ArchiveAsk>& v, std::uint8_t kind, std::uint32_t stamp, bool withWord) {
  for (std::uint8_t i = 0; i <= 16; ++i) v.push_back({kCmdReadArchiveReal, i, kind, stamp});
  for (std::uint8_t i : {5, 7, 8}) v.push_back({kCmdReadArchiveInteger, i, kind, stamp});
  if (withWord) v.push_back({kCmdReadArchiveInteger, 17, kind, stamp});
}
inline void AppendSnapshotAsks(std::vector<ArchiveAsk>& v, std::uint32_t stamp) {
  for (std::uint8_t i = 0; i <= 8; ++i) v.push_back({kCmdReadArchiveInteger, i, 3, stamp});
}

}  // namespace talvik::testing
