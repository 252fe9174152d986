#pragma once
// What the store tests share: a store on either database (a fresh SQLite
// file in a temporary folder, or a fresh database of the throw-away
// PostgreSQL cluster), and the window's state on a scripted meter so that
// the real jobs fill it.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "exchange.h"
#include "fake_meter_line.h"
#include "headless_host.h"
#include "need_postgres.h"
#include "reading_store.h"
#include "store_job.h"
#include "store_queries.h"
#include "archive_csv.h"
#include "identification_job.h"

namespace talvik::testing {

enum class Backend { Sqlite, Postgres };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

inline std::filesystem::path ScratchFolder(const std::string& stem) {
  char pattern[256];
  std::snprintf(pattern, sizeof pattern, "%s/%s-XXXXXX", std::filesystem::temp_directory_path().c_str(), stem.c_str());
  if (::mkdtemp(pattern) == nullptr) return {};
  return pattern;
}

// A new empty store of the backend; skips the test when PostgreSQL cannot run here.
inline StoreLocation FreshStore(Backend backend, const std::filesystem::path& folder) {
  if (backend == Backend::Sqlite) {
    StoreLocation l;
    l.file = folder / "talvik.sqlite";
    return l;
  }
  PgCluster& pg = PgCluster::Shared();
  if (!pg.Available()) return {};
  return pg.NewDatabase();
}

#define TALVIK_REQUIRE_BACKEND(backend)                                                          \
  if ((backend) != Backend::Postgres) {                                                          \
  } else                                                                                         \
    TALVIK_NEED_POSTGRES(PgCluster::Shared())

// A fresh store of the test's backend, open, and its folder removed after
// the test. A test's own SetUp calls this one first and stops when it skipped
// or failed.
class FreshStoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    TALVIK_REQUIRE_BACKEND(GetParam());
    folder_ = ScratchFolder("talvik-store-test");
    where_ = FreshStore(GetParam(), folder_);
    store_ = std::make_unique<ReadingStore>(where_);
    ASSERT_TRUE(store_->Open().isEmpty());
  }
  void TearDown() override {
    store_.reset();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  bool Ready() const { return !IsSkipped() && !HasFailure(); }
  std::filesystem::path folder_;
  StoreLocation where_;
  std::unique_ptr<ReadingStore> store_;
};

// Answers every request from a table keyed by (code, byte 3, byte 4, value
// field); 0 when not listed; no answer at all for the silent ones.
class ScriptedMeter {
 public:
  using Key = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint32_t>;
  void Set(std::uint8_t code, std::uint8_t index, std::uint8_t kind, std::uint32_t stamp, std::uint32_t word) {
    table_[{code, index, kind, stamp}] = word;
  }
  void SetReal(std::uint8_t code, std::uint8_t index, std::uint8_t kind, std::uint32_t stamp, float v) {
    Set(code, index, kind, stamp, std::bit_cast<std::uint32_t>(v));
  }
  void Parameter(std::uint8_t index, float v) { SetReal(kCmdReadParameter, index, 0, 0, v); }
  void Silent(std::uint8_t code, std::uint8_t index, std::uint8_t kind, std::uint32_t stamp) {
    silent_.insert({code, index, kind, stamp});
  }
  void Clear() {
    table_.clear();
    silent_.clear();
  }
  void AttachTo(FakeMeterLine& line) {
    line.responder = [this](const std::vector<std::uint8_t>& r) -> std::optional<std::vector<std::uint8_t>> {
      const std::uint32_t v = std::uint32_t(r[5]) | std::uint32_t(r[6]) << 8 | std::uint32_t(r[7]) << 16 |
                              std::uint32_t(r[8]) << 24;
      const Key k{r[2], r[3], r[4], v};
      if (silent_.count(k)) return std::nullopt;
      const auto it = table_.find(k);
      return FakeMeterLine::Answer(r[1], r[2], r[3], r[4], it == table_.end() ? 0u : it->second);
    };
  }

 private:
  std::map<Key, std::uint32_t> table_;
  std::set<Key> silent_;
};

// The window's state on the scripted meter, its reports in a fresh folder.
struct JobBench {
  std::filesystem::path folder = ScratchFolder("talvik-store");
  FakeMeterLine line;
  ScriptedMeter meter;
  HeadlessHost host;
  TalvarcState state{folder};

  JobBench() {
    state.link.serial = &line;
    state.link.pump = &host;
    state.link.session.portNumber = 1;
    state.link.session.deviceAddress = 1;
    FillParameterTable(state.parameters);
    state.files.SetCsvCopies(true);
    meter.AttachTo(line);
    host.now = {2026, 12, 21, 9, 30, 0};
  }
  ~JobBench() {
    state.files.Close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  JobCircumstances When() const { return {"COM1", "Котельная 7", host.now, host.picked, host.now}; }

  // The meter's identification: serial 1234, volume archive, channel flows.
  void Identify(float serial = 1234) {
    meter.Parameter(0, serial);
    meter.Parameter(3, 25);
    meter.Parameter(9, 1);
    meter.Parameter(111, 1);
    meter.Parameter(10, 50);
    meter.Parameter(20, 5);
    meter.Parameter(30, 500);
    meter.Parameter(40, 20000);
    RunIdentificationJob(state.link, state.values, state.energyUnit, state.columns, state.ident, state.files, host);
  }

  // The CSV copy's rows, split at ';'.
  std::vector<std::vector<std::string>> CsvRows(ReportFile file) const {
    std::ifstream in(CsvPathOf(state.files, file), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string all = ss.str();
    if (all.rfind("\xEF\xBB\xBF", 0) == 0) all = all.substr(3);
    std::vector<std::vector<std::string>> rows;
    std::size_t pos = 0;
    while (pos < all.size()) {
      std::size_t end = all.find("\r\n", pos);
      if (end == std::string::npos) end = all.size();
      std::vector<std::string> fields;
      std::stringstream line(all.substr(pos, end - pos));
      std::string f;
      while (std::getline(line, f, ';')) fields.push_back(f);
      if (!all.substr(pos, end - pos).empty() && all[end - 1] == ';') fields.push_back("");
      rows.push_back(fields);
      pos = end + 2;
    }
    return rows;
  }
};

}  // namespace talvik::testing
