/*
 * Runs ReportFileSet against real files in a scratch folder and reads them back as raw bytes, so
 * the encoding, the CR LF ends and the moment a line reaches the disk are all checked. TempDir is
 * declared before the set in the tests, so the set is destroyed, and its files let go, before the
 * folder is removed. Failures are provoked through the file system itself: missing folders, wrong
 * file types, permissions and a full device. MessageOf turns the resulting ReportFileError into
 * text, which is searched for the file's name and the system's reason.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "cp1251.h"
#include "params_test_support.h"
#include "report_file_set.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;
using testing::CrLfLines;
using testing::ReadBytes;
using testing::TempDir;

// The order matters: the creation test pairs entry i with names[i], so par, chas, sut, mes must
// follow the same sequence.
constexpr ReportFile kAllFiles[] = {ReportFile::Parameters, ReportFile::Hourly, ReportFile::Daily, ReportFile::Monthly};

// Catches ReportFileError alone; another exception type goes through and fails the test. When
// nothing is thrown the failure is recorded and an empty string returned, so the caller's search
// for a file name fails as well.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ReportFileError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no ReportFileError";
  return {};
}

// What the C runtime reports for a folder where a file should be and for a
// folder in the way of a file: Windows says "not found" and "denied".
#ifdef _WIN32
constexpr int kFileAsFolderErrno = ENOENT;
constexpr int kFolderAsFileErrno = EACCES;
#else
// POSIX gives ENOTDIR when a path leads through a regular file, and EISDIR when a folder is opened
// for writing.
constexpr int kFileAsFolderErrno = ENOTDIR;
constexpr int kFolderAsFileErrno = EISDIR;
#endif

TEST(ReportFileSetTest, CreateMakesTheFourFilesOfTheBaseNameEmptyAndOpen) {
  TempDir dir;
  ReportFileSet files(dir.path());
  EXPECT_FALSE(files.IsOpen());
  files.Create("40123D2011_04_08_14_05");
  EXPECT_TRUE(files.IsOpen());
  const char* names[] = {"40123D2011_04_08_14_05_par.txt", "40123D2011_04_08_14_05_chas.txt",
                         "40123D2011_04_08_14_05_sut.txt", "40123D2011_04_08_14_05_mes.txt"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(files.PathOf(kAllFiles[i]), dir.path() / names[i]);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / names[i])) << names[i];
    EXPECT_EQ(fs::file_size(dir.path() / names[i]), 0u) << "no byte-order mark or header";
  }
  // Counts the folder's entries, so a helper or temporary file left beside the four would fail
  // here.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

TEST(ReportFileSetTest, LinesAreCp1251BytesWithCrLfAndReachTheDiskBeforeClose) {
  TempDir dir;
  ReportFileSet files(dir.path());
  files.Create("7D2012_01_05_09_03");
  files.WriteLine(ReportFile::Hourly, "Гкал");
  files.WriteLine(ReportFile::Hourly, "");
  // The sign № is the single byte B9 in code page 1251. The expected literal is split after it
  // because a hex escape takes every hex digit that follows, and the 1 would become part of it.
  files.WriteLine(ReportFile::Hourly, "№1 ОБЬЕМ");
  files.Flush(ReportFile::Hourly);
  // Read while the set is still open: a crash after the job loses nothing.
  EXPECT_EQ(ReadBytes(files.PathOf(ReportFile::Hourly)),
            std::string("\xC3\xEA\xE0\xEB\r\n\r\n\xB9" "1 \xCE\xC1\xDC\xC5\xCC\r\n"));
  // Lines written to one file must not show up in another: the parameters file is still empty.
  EXPECT_EQ(ReadBytes(files.PathOf(ReportFile::Parameters)), "");
  files.Close();
  EXPECT_FALSE(files.IsOpen());
}

TEST(ReportFileSetTest, WritingToASetNeverCreatedOrClosedIsAFileError) {
  TempDir dir;
  ReportFileSet files(dir.path());
  // No base name is known before the first Create, so only the suffix of the daily file can be
  // looked for in the message.
  const std::string never = MessageOf([&] { files.WriteLine(ReportFile::Daily, "x"); });
  EXPECT_NE(never.find("_sut.txt"), std::string::npos) << never;

  files.Create("1D2011_04_08_14_05");
  files.WriteLine(ReportFile::Daily, "kept");
  files.Close();
  const std::string closed = MessageOf([&] { files.WriteLine(ReportFile::Daily, "lost"); });
  // After Close the set still knows its last base name, so the error gives the full path.
  EXPECT_NE(closed.find((dir.path() / "1D2011_04_08_14_05_sut.txt").string()), std::string::npos) << closed;
  // The refused line must not have reopened the file: it holds the one line written before Close.
  EXPECT_EQ(ReadBytes(dir.path() / "1D2011_04_08_14_05_sut.txt"), "kept\r\n");
}

TEST(ReportFileSetTest, CloseTwiceAndCloseOfANeverCreatedSetDoNothing) {
  TempDir dir;
  ReportFileSet files(dir.path());
  files.Close();
  files.Create("5D2011_04_08_14_05");
  files.WriteLine(ReportFile::Monthly, "m");
  files.Close();
  // The second Close in a row finds nothing open and must neither throw nor touch the file.
  files.Close();
  EXPECT_FALSE(files.IsOpen());
  EXPECT_EQ(ReadBytes(dir.path() / "5D2011_04_08_14_05_mes.txt"), "m\r\n");
}

TEST(ReportFileSetTest, CreateClosesThePreviousSetWhichKeepsItsLines) {
  TempDir dir;
  ReportFileSet files(dir.path());
  files.Create("40123D2011_04_08_14_05");
  files.WriteLine(ReportFile::Parameters, "first");
  files.Create("40123D2011_04_08_14_06");
  files.WriteLine(ReportFile::Parameters, "second");
  EXPECT_EQ(files.PathOf(ReportFile::Parameters), dir.path() / "40123D2011_04_08_14_06_par.txt");
  // The first set was never closed by hand; its line must be on disk because the second Create
  // closed it.
  EXPECT_EQ(ReadBytes(dir.path() / "40123D2011_04_08_14_05_par.txt"), "first\r\n");
  // No Flush or Close comes before this read, so WriteLine has to bring the line to the file by
  // itself.
  EXPECT_EQ(ReadBytes(dir.path() / "40123D2011_04_08_14_06_par.txt"), "second\r\n");
}

TEST(ReportFileSetTest, ACreationOfExistingNamesAppendsSoNoReportIsLost) {
  TempDir dir;
  ReportFileSet files(dir.path());
  for (const char* line : {"one", "two"}) {
    // The second pass uses the same base name. Opening with truncation would leave "two" alone in
    // each file; appending gives both lines.
    files.Create("40123D2011_04_08_14_05");
    for (ReportFile f : kAllFiles) files.WriteLine(f, line);
  }
  files.Close();
  for (ReportFile f : kAllFiles) EXPECT_EQ(ReadBytes(files.PathOf(f)), "one\r\ntwo\r\n");
}

TEST(ReportFileSetTest, AMissingDirectoryFailsWithTheFileAndTheReason) {
  TempDir dir;
  ReportFileSet files(dir.path() / "arc");
  const std::string message = MessageOf([&] { files.Create("40123D2011_04_08_14_05"); });
  EXPECT_NE(message.find((dir.path() / "arc" / "40123D2011_04_08_14_05_par.txt").string()), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(ENOENT)), std::string::npos) << message;
  EXPECT_FALSE(files.IsOpen());
  // Create must not make the missing folder itself; a wrong report path is reported, not built.
  EXPECT_FALSE(fs::exists(dir.path() / "arc"));
  EXPECT_THROW(files.WriteLine(ReportFile::Parameters, "x"), ReportFileError);
}

TEST(ReportFileSetTest, ADirectoryThatIsARegularFileFailsWithTheReason) {
  TempDir dir;
  // The stream is a temporary, closed at the end of this statement, so the regular file is
  // complete before Create tries to use it as a folder.
  std::ofstream(dir.path() / "arc") << "not a directory";
  ReportFileSet files(dir.path() / "arc");
  const std::string message = MessageOf([&] { files.Create("2D2011_04_08_14_05"); });
  EXPECT_NE(message.find("2D2011_04_08_14_05_par.txt"), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(kFileAsFolderErrno)), std::string::npos) << message;
  EXPECT_FALSE(files.IsOpen());
}

TEST(ReportFileSetTest, AFailureOnALaterFileNamesThatFileAndMarksTheSetClosed) {
  TempDir dir;
  ReportFileSet files(dir.path());
  files.Create("9D2011_04_08_14_05");
  files.WriteLine(ReportFile::Parameters, "kept");
  // A directory in the way of the daily file of the next set.
  fs::create_directory(dir.path() / "9D2011_04_08_14_06_sut.txt");
  const std::string message = MessageOf([&] { files.Create("9D2011_04_08_14_06"); });
  EXPECT_NE(message.find("9D2011_04_08_14_06_sut.txt"), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(kFolderAsFileErrno)), std::string::npos) << message;
  EXPECT_FALSE(files.IsOpen());
  // Only the daily name is blocked, yet writing to the parameters file must fail too: a set counts
  // as open with all four files or not at all.
  EXPECT_THROW(files.WriteLine(ReportFile::Parameters, "x"), ReportFileError);
  // The set open before the failed Create keeps what was written to it.
  EXPECT_EQ(ReadBytes(dir.path() / "9D2011_04_08_14_05_par.txt"), "kept\r\n");
}

TEST(ReportFileSetTest, AReadOnlyDirectoryFailsWithTheReason) {
#ifdef _WIN32
  GTEST_SKIP() << "a read-only folder on Windows still takes new files";
#else
  // Permission bits do not stop root, so Create would succeed and the test would fail for no
  // reason.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
#endif
  TempDir dir;
  fs::create_directory(dir.path() / "arc");
  // Read and execute let the folder be listed and entered; without write no new file can be made
  // in it.
  fs::permissions(dir.path() / "arc", fs::perms::owner_read | fs::perms::owner_exec);
  ReportFileSet files(dir.path() / "arc");
  const std::string message = MessageOf([&] { files.Create("40123D2011_04_08_14_05"); });
  EXPECT_NE(message.find("40123D2011_04_08_14_05_par.txt"), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(EACCES)), std::string::npos) << message;
  EXPECT_NE(message.find("доступ запрещен (" + std::string(std::strerror(EACCES)) + ")"), std::string::npos) << message;
  EXPECT_FALSE(files.IsOpen());
  // TempDir's destructor adds permissions to its own top folder only, so this inner folder gets
  // its rights back here.
  fs::permissions(dir.path() / "arc", fs::perms::owner_all);
}

TEST(ReportFileSetTest, AFileRemovedWhileOpenIsWrittenUnderItsNameAgain) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows removes no file that is open";
#endif
  TempDir dir;
  ReportFileSet files(dir.path());
  files.Create("4D2011_04_08_14_05");
  files.WriteLine(ReportFile::Daily, "gone");
  // On POSIX this removes the name while an open stream keeps the nameless file alive. A write
  // through that stream would succeed and be lost, so the set has to notice that the name is gone.
  fs::remove(files.PathOf(ReportFile::Daily));
  files.WriteLine(ReportFile::Daily, "again");
  files.WriteLine(ReportFile::Daily, "more");
  // The removed line does not come back, and "more" lands after "again": the file is made anew
  // once, not at each write.
  EXPECT_EQ(ReadBytes(dir.path() / "4D2011_04_08_14_05_sut.txt"), "again\r\nmore\r\n");
}

TEST(ReportFileSetTest, AReportDirectoryRemovedWhileOpenFailsTheWriteWithTheFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows removes no folder with a file open in it";
#endif
  TempDir dir;
  // The set is built before its folder exists; the folder is needed only from Create on.
  ReportFileSet files(dir.path() / "arc");
  fs::create_directory(dir.path() / "arc");
  files.Create("6D2011_04_08_14_05");
  files.WriteLine(ReportFile::Monthly, "written");
  fs::remove_all(dir.path() / "arc");
  // The name is gone together with its folder, so the file cannot be made again and the write
  // fails with ENOENT.
  const std::string message = MessageOf([&] { files.WriteLine(ReportFile::Monthly, "lost"); });
  EXPECT_NE(message.find("6D2011_04_08_14_05_mes.txt"), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(ENOENT)), std::string::npos) << message;
}

TEST(ReportFileSetTest, AFullDiskFailsTheWriteWithTheFileAndTheReasonAndKeepsEarlierLines) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  // The Linux device /dev/full opens normally and fails every write with ENOSPC. Linking it under
  // the hourly name gives that one file a full disk and leaves the other three real.
  fs::create_symlink("/dev/full", dir.path() / "3D2011_04_08_14_05_chas.txt");
  ReportFileSet files(dir.path());
  files.Create("3D2011_04_08_14_05");
  files.WriteLine(ReportFile::Parameters, "kept");
  const std::string message = MessageOf([&] { files.WriteLine(ReportFile::Hourly, "lost"); });
  EXPECT_NE(message.find("3D2011_04_08_14_05_chas.txt"), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;
  // Close after a failed write must not throw, and the line in the healthy file must survive.
  files.Close();
  EXPECT_EQ(ReadBytes(dir.path() / "3D2011_04_08_14_05_par.txt"), "kept\r\n");
}

}  // namespace
}  // namespace talvik
