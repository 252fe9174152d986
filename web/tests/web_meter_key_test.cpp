// A meter's page, downloads and API name the store's one meter: two meters
// showing one serial at two nodes are never mixed, and the serial alone
// names both. Real jobs on a scripted meter fill a real store, on SQLite and
// on PostgreSQL.
#include <QByteArray>

#include "archive_jobs.h"
#include "archive_plans.h"
#include "pages.h"
#include "store_test_support.h"
#include "web_data.h"

namespace talvik::testing {
namespace {

using web::GatherMeter;
using web::MetersNamed;

constexpr std::uint8_t kHourlyKind = 0;

class WebMeterKeyTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    TALVIK_REQUIRE_BACKEND(GetParam());
    folder = ScratchFolder("talvik-web-meter-key");
    store = std::make_unique<ReadingStore>(FreshStore(GetParam(), folder));
  }
  void TearDown() override {
    store.reset();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  // The meter 40123 at `node`: its identification, and the hours of
  // 2026-12-20 with M1 = m1 + hour.
  void Fill(JobBench& b, const std::string& node, float m1) {
    b.Identify(40123);
    ASSERT_TRUE(Write(b, StoredJob::Identification, node).isEmpty());
    b.host.picked = {2026, 12, 20, 0, 0, 0};
    for (int h = 0; h < 24; ++h)
      b.meter.SetReal(kCmdReadArchiveReal, 0, kHourlyKind, ArchiveStamp(MonthOf(2026, 12), 20, h), m1 + float(h));
    RunArchiveJob(RunHourlyJob, b.state, b.host);
    ASSERT_TRUE(Write(b, StoredJob::Hourly, node).isEmpty());
  }
  QString Write(JobBench& b, StoredJob job, const std::string& node) {
    return store->Write(CollectJobReadings(job, b.state, {"COM1", node, b.host.now, b.host.picked, b.host.now}));
  }
  // The cell of hour `hour` under the column whose heading starts with `name`.
  static std::string Cell(const web::ArchiveTable& table, int hour, const std::string& name) {
    for (std::size_t c = 0; c < table.columns.size(); ++c)
      if (table.columns[c].rfind(name, 0) == 0) return table.rows.at(static_cast<std::size_t>(hour)).cells.at(c);
    return "no column " + name;
  }

  std::filesystem::path folder;
  std::unique_ptr<ReadingStore> store;
};

TEST_P(WebMeterKeyTest, TwoMetersOfOneSerialAtTwoNodesAreShownApart) {
  JobBench a, b;
  Fill(a, "Котельная 7", 100.0f);
  Fill(b, "ЦТП 2", 500.0f);
  // b's second hourly job: b has three jobs stored, a two.
  RunArchiveJob(RunHourlyJob, b.state, b.host);
  ASSERT_TRUE(Write(b, StoredJob::Hourly, "ЦТП 2").isEmpty());

  const auto both = MetersNamed(*store, "40123", std::nullopt);
  ASSERT_TRUE(both.error.isEmpty()) << both.error.toStdString();
  ASSERT_EQ(both.data.size(), 2u);
  EXPECT_EQ(both.data[0].node, "Котельная 7");
  EXPECT_EQ(both.data[1].node, "ЦТП 2");
  EXPECT_TRUE(MetersNamed(*store, "40123", std::string("Баня")).data.empty());
  EXPECT_TRUE(MetersNamed(*store, "40123", std::string()).data.empty());  // none read on site

  // Hour 09: item M1 (G1 in this volume archive) = 100 + 9 at the boiler house, 500 + 9 at the substation.
  const struct {
    const char* node;
    const char* m1;
    std::size_t jobs;
  } cases[] = {{"Котельная 7", "109", 2}, {"ЦТП 2", "509", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    const auto named = MetersNamed(*store, "40123", std::string(c.node));
    ASSERT_EQ(named.data.size(), 1u);
    const auto page = GatherMeter(*store, named.data.front(), PcDateTime{2026, 12, 20, 0, 0, 0}, web::Month{2026, 12});
    ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
    EXPECT_EQ(page.data.node, c.node);
    EXPECT_EQ(Cell(page.data.hourly, 9, "G1").substr(0, 3), c.m1);
    EXPECT_EQ(page.data.jobs.size(), c.jobs);
    const auto csv = web::HourlyCsv(*store, named.data.front(), PcDateTime{2026, 12, 20, 0, 0, 0});
    ASSERT_TRUE(csv.error.isEmpty());
    EXPECT_NE(csv.data.find(std::string(";") + c.m1), std::string::npos) << csv.data;
  }

  // The serial alone: a page that links to both meters by node.
  const std::string choice =
      web::MeterChoicePage(web::Viewer{"anna", web::Role::Viewer, "t"}, "40123", {"Котельная 7", "ЦТП 2"}, "2026-12-20", "2026-12");
  for (const char* node : {"Котельная 7", "ЦТП 2"}) {
    const std::string link = "href=\"/meter/40123?node=" +
                             QByteArray(node).toPercentEncoding().toStdString() + "&amp;day=2026-12-20&amp;month=2026-12\"";
    EXPECT_NE(choice.find(link), std::string::npos) << choice;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, WebMeterKeyTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace talvik::testing
