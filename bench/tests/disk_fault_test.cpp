// Disk faults under the report jobs, with real files: the report folder
// read-only, removed in the middle of a job, and a full disk. The read-only
// and full cases mount a small tmpfs over <root>/arc (root only; skipped
// otherwise, with the reason). The line is the in-process fake meter: the
// disk is under test here, not the line.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive_jobs.h"
#include "cp1251.h"
#include "exchange.h"
#include "fake_meter_line.h"
#include "fault_test_support.h"
#include "headless_host.h"
#include "identification_job.h"
#include "platform_paths.h"
#include "talvarc_state.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;
using testing::FakeMeterLine;

constexpr int kHourRecordExchanges = 24 * 21;

// Parameters the identification reads, and archive values made from the item.
const std::map<int, float> kParameters{{0, 4321.0f}, {3, 10.0f}, {10, 50.0f}, {20, 5.0f}, {30, 500.0f}, {40, 20000.0f}};

std::optional<std::vector<std::uint8_t>> AnswerAll(const std::vector<std::uint8_t>& rq) {
  std::uint32_t value = 0;
  if (rq[2] == kCmdReadParameter) {
    const auto it = kParameters.find(rq[3]);
    value = std::bit_cast<std::uint32_t>(it == kParameters.end() ? 0.0f : it->second);
  } else if (rq[2] == kCmdReadArchiveReal) {
    value = std::bit_cast<std::uint32_t>(static_cast<float>(rq[3]) + 0.25f * static_cast<float>(rq[4]));
  } else if (rq[2] == kCmdReadArchiveInteger) {
    value = rq[3] == 17 ? 0u : 10000u * (rq[3] + 1u);
  }
  return FakeMeterLine::Answer(rq[1], rq[2], rq[3], rq[4], value);
}

// The window's own state record over the fake meter, files in <root>/arc.
struct DiskBench {
  testing::TalvikHome home;
  fs::path arc = home.Root() / "arc";
  FakeMeterLine line;
  HeadlessHost host;
  TalvarcState s;
  ArchiveJobContext ctx = ArchiveContext(s, host);

  DiskBench() {
    line.responder = AnswerAll;
    s.link.serial = &line;
    s.link.pump = &host;
    s.link.session.portNumber = 1;
    s.link.session.deviceAddress = 1;
    host.now = {2011, 4, 8, 14, 5, 0};
    host.picked = {2011, 3, 15, 0, 0, 0};
  }
  ~DiskBench() { s.files.Close(); }

  void Identify() { RunIdentificationJob(s.link, s.values, s.energyUnit, s.columns, s.ident, s.files, host); }
  std::string File(ReportFile f) const { return testing::ReadBytes(s.files.PathOf(f)); }
};

// The hourly and monthly reports of this meter on a sound disk.
struct Reference {
  std::string hourly, monthly;
};
const Reference& SoundReports() {
  static const Reference r = [] {
    DiskBench b;
    b.Identify();
    RunHourlyJob(b.ctx);
    RunMonthlyJob(b.ctx);
    return Reference{b.File(ReportFile::Hourly), b.File(ReportFile::Monthly)};
  }();
  return r;
}

// Runs the job and returns the text of the ReportFileError it ends with
// (empty when it ends without one).
template <typename Job>
std::string ErrorOf(Job job) {
  try {
    job();
  } catch (const ReportFileError& e) {
    return e.what();
  }
  return {};
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

TEST(DiskFaults, ReadOnlyReportFolderRefusesTheCreationAndTheNextStartWorks) {
  const Reference& sound = SoundReports();
  DiskBench b;
  testing::TmpfsMount ro(b.arc, "size=64k", MS_RDONLY);
  if (!ro.Mounted()) GTEST_SKIP() << ro.Reason();

  const std::string error = ErrorOf([&] { b.Identify(); });
  EXPECT_NE(error.find((b.arc / "4321D2011_04_08_14_05_par.txt").string()), std::string::npos) << error;
  EXPECT_NE(error.find("Read-only file system"), std::string::npos) << error;
  EXPECT_FALSE(b.s.files.IsOpen());
  EXPECT_EQ(b.s.ident.count, 0);
  EXPECT_EQ(b.s.link.session.failureFlag, 0);  // the reads were good; only the disk failed

  // A report job now finds no open set: one clear error before any frame,
  // nothing written, the status left as it was.
  const std::size_t framesBefore = b.line.sent.size();
  const std::size_t statusesBefore = b.host.statusHistory.size();
  const std::string notOpen = ErrorOf([&] { RunMonthlyJob(b.ctx); });
  EXPECT_NE(notOpen.find("_mes.txt"), std::string::npos) << notOpen;
  EXPECT_EQ(b.line.sent.size(), framesBefore);
  EXPECT_EQ(b.host.statusHistory.size(), statusesBefore);

  // The folder is writable again: the next identification and job work.
  ro.Unmount();
  b.Identify();
  ASSERT_TRUE(b.s.files.IsOpen());
  RunMonthlyJob(b.ctx);
  EXPECT_EQ(b.File(ReportFile::Monthly), sound.monthly);
}

// Linux lets a folder go while its files are open. The next line must not
// vanish into a file without a name: the job ends there with the one clear
// error, and once the folder is back the same set writes to the names again.
TEST(DiskFaults, ReportFolderRemovedInTheMiddleOfTheHourlyJob) {
  const Reference& sound = SoundReports();
  DiskBench b;
  b.Identify();
  ASSERT_TRUE(b.s.files.IsOpen());
  const fs::path hourly = b.s.files.PathOf(ReportFile::Hourly);
  // Past the 24 hour records: the rows are written, the day record is being read.
  const long removeAt = b.host.pumps + kHourRecordExchanges + 5;
  std::uintmax_t sizeAtRemoval = 0;
  b.host.onPump = [&] {
    if (b.host.pumps != removeAt) return;
    sizeAtRemoval = fs::file_size(hourly);
    fs::remove_all(b.arc);
  };
  const std::string error = ErrorOf([&] { RunHourlyJob(b.ctx); });
  b.host.onPump = nullptr;
  EXPECT_GT(sizeAtRemoval, 0u) << "the hour rows were not written before the removal";
  EXPECT_NE(error.find(hourly.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_EQ(b.host.jobStatus, "Считывание часовых архивов");

  fs::create_directory(b.arc);
  EXPECT_EQ(ErrorOf([&] { RunMonthlyJob(b.ctx); }), "");
  EXPECT_EQ(b.File(ReportFile::Monthly), sound.monthly);
  EXPECT_EQ(ErrorOf([&] { RunHourlyJob(b.ctx); }), "");
  EXPECT_EQ(b.File(ReportFile::Hourly), sound.hourly);
}

TEST(DiskFaults, FullDiskEndsTheHourlyJobAtTheLineThatDidNotFit) {
  const Reference& sound = SoundReports();
  DiskBench b;
  testing::TmpfsMount small(b.arc, "size=64k");
  if (!small.Mounted()) GTEST_SKIP() << small.Reason();

  b.Identify();
  ASSERT_TRUE(b.s.files.IsOpen());
  RunHourlyJob(b.ctx);
  ASSERT_EQ(b.File(ReportFile::Hourly), sound.hourly);
  ASSERT_GT(sound.hourly.size() % 4096, 0u) << "the first report must leave room in its last block";

  ASSERT_TRUE(testing::FillDisk(b.arc));
  const fs::path hourly = b.s.files.PathOf(ReportFile::Hourly);
  const std::string error = ErrorOf([&] { RunHourlyJob(b.ctx); });
  EXPECT_NE(error.find(hourly.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_EQ(b.host.jobStatus, "Считывание часовых архивов");

  // Everything before the failing line stays: the first report whole, then
  // the start of the second, as far as the last block held it.
  const std::string after = b.File(ReportFile::Hourly);
  ASSERT_GT(after.size(), sound.hourly.size());
  EXPECT_TRUE(StartsWith(after, sound.hourly));
  const std::string second = after.substr(sound.hourly.size());
  EXPECT_TRUE(StartsWith(sound.hourly, second)) << "the second report's start is not the report";
  std::printf("full disk: the second report stopped after %zu of %zu bytes\n", second.size(), sound.hourly.size());
  // The line that did not fit is cut off whole: no torn line stays.
  EXPECT_TRUE(second.ends_with("\r\n"));

  // Room again. The same set takes the next job: a whole report follows on
  // a line of its own.
  fs::remove(b.arc / "filler");
  EXPECT_EQ(ErrorOf([&] { RunHourlyJob(b.ctx); }), "");
  EXPECT_EQ(b.File(ReportFile::Hourly).substr(after.size()), sound.hourly);

  // And a new identification begins sound files.
  b.host.now.minute += 1;
  b.Identify();
  ASSERT_TRUE(b.s.files.IsOpen());
  RunHourlyJob(b.ctx);
  EXPECT_EQ(b.File(ReportFile::Hourly), sound.hourly);
  b.s.files.Close();
}

// The closing warning line is the job's last write: when it does not fit
// on the disk the job ends with the file error and the status never says
// the archives were written. The file is padded so that the protocol just
// fits in its last block and the warning line does not.
TEST(DiskFaults, AWarningLineThatDoesNotFitKeepsTheReadingText) {
  // The monthly record's word (reporting day 10, March 2011) goes unanswered.
  auto silentWord = [](const std::vector<std::uint8_t>& rq) -> std::optional<std::vector<std::uint8_t>> {
    if (rq[2] == kCmdReadArchiveInteger && rq[3] == 17 && rq[4] == 2) return std::nullopt;
    return AnswerAll(rq);
  };
  const std::string warning =
      Cp1251("ВНИМАНИЕ: не считано 1 значений (сбой связи), в отчете на их месте недостоверные данные") + "\r\n";
  std::string protocol;
  {
    DiskBench sound;
    sound.Identify();
    sound.line.responder = silentWord;
    RunMonthlyJob(sound.ctx);
    const std::string all = sound.File(ReportFile::Monthly);
    ASSERT_TRUE(all.ends_with(warning)) << "the sound run ends without the warning line";
    protocol = all.substr(0, all.size() - warning.size());
  }
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kRoomLeft = 10;  // less than the warning line
  ASSERT_LT(protocol.size() + kRoomLeft, kPage);

  DiskBench b;
  testing::TmpfsMount small(b.arc, "size=64k");
  if (!small.Mounted()) GTEST_SKIP() << small.Reason();
  b.Identify();
  ASSERT_TRUE(b.s.files.IsOpen());
  const std::size_t padding = kPage - protocol.size() - kRoomLeft;  // a line of padding - 2 characters and CR LF
  b.s.files.WriteLine(ReportFile::Monthly, std::string(padding - 2, 'x'));
  ASSERT_TRUE(testing::FillDisk(b.arc));

  b.line.responder = silentWord;
  const std::string error = ErrorOf([&] { RunMonthlyJob(b.ctx); });
  const fs::path monthly = b.s.files.PathOf(ReportFile::Monthly);
  EXPECT_NE(error.find(monthly.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  EXPECT_EQ(b.host.jobStatus, "Считывание месячных архивов");
  // The protocol stays whole; the warning line is cut off whole.
  EXPECT_EQ(b.File(ReportFile::Monthly), std::string(padding - 2, 'x') + "\r\n" + protocol);
  b.s.files.Close();
}

}  // namespace
}  // namespace talvik
