// The node directory read from real files in a temporary folder.
#include "node_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace talvik {
namespace {

namespace fs = std::filesystem;

struct Node {
  std::string phone, name;
};

struct DirectoryCase {
  std::string label;
  std::optional<std::string> file;  // nothing: no file at all
  // The count expected after the load, which can differ from the number in the file: 300 declared
  // nodes give 255.
  int count;
  std::map<int, Node> nodes;        // slots to check; every other slot must be empty
};

// The declared count and the number of nodes written are separate, so a file can promise more than
// it holds. Adding 1000 gives the phones a fixed width: node 1 gets ATD+79000001001.
std::string Nodes(int declared, int written) {
  std::string s = "[baza]\r\nkol_uzlov=" + std::to_string(declared) + "\r\n";
  for (int n = 1; n <= written; ++n) {
    s += "tel_" + std::to_string(n) + "=ATD+7900000" + std::to_string(1000 + n) + "\r\n";
    s += "name_u" + std::to_string(n) + "=Node " + std::to_string(n) + "\r\n";
  }
  return s;
}

// What Nodes writes for the slots 1 to count, as the loader should return it. The two build the
// same texts and have to be changed together.
std::map<int, Node> WrittenNodes(int count) {
  std::map<int, Node> nodes;
  for (int n = 1; n <= count; ++n) {
    nodes[n] = {"ATD+7900000" + std::to_string(1000 + n), "Node " + std::to_string(n)};
  }
  return nodes;
}

std::string Garbage(std::size_t size) {
  // A fixed seed. The standard fixes the output of mt19937, so the same bytes come out on each run
  // and platform and a failure can be repeated.
  std::mt19937 random(7);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

const std::string kTwoNodes =
    "[baza]\r\n"
    "kol_uzlov=2\r\n"
    "tel_1=ATD+79001112233\r\n"
    "name_u1=North\r\n"
    "tel_2=ATD+79004445566\r\n"
    "name_u2=South\r\n";

// "Котельная" in code page 1251, and the same word in UTF-8.
const std::string kBoilerCp1251 = "\xCA\xEE\xF2\xE5\xEB\xFC\xED\xE0\xFF";
// Two bytes for each of the nine letters, against one in code page 1251. Loaded names are expected
// in this form whichever of the two the file used.
const std::string kBoilerUtf8 = "\xD0\x9A\xD0\xBE\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xBD\xD0\xB0\xD1\x8F";

// The count cases: an optional single sign and decimal digits are taken, while letters, hex, two
// signs or a number beyond 32 bits give 0. 2147483648 is one too many and gives 0, whereas
// 2147483647 is valid and is cut to 255. A negative count gives 0 as well.
std::vector<DirectoryCase> Cases() {
  // Far longer than any usual line buffer, to show that a value is not cut and that the key on the
  // next line is still found.
  const std::string longName(100000, 'x');
  // The encoding is chosen for the whole file: text that is valid UTF-8 throughout stays as it is,
  // with or without a byte order mark, and otherwise each byte is read as code page 1251. Overlong
  // forms, surrogates, values above U+10FFFF and a sequence cut at the end count as invalid. For
  // keys, the first of two duplicates wins and only the first [baza] section is read. A semicolon
  // starts a comment only at the beginning of a line; inside a value it is kept, as are quotes.
  return {
      {"TwoNodes", kTwoNodes, 2, {{1, {"ATD+79001112233", "North"}}, {2, {"ATD+79004445566", "South"}}}},
      {"CountZero", "[baza]\nkol_uzlov=0\ntel_1=ATD1\nname_u1=a\n", 0, {}},
      {"CountNegative", "[baza]\nkol_uzlov=-3\ntel_1=ATD1\nname_u1=a\n", 0, {}},
      {"CountNotANumber", "[baza]\nkol_uzlov=abc\ntel_1=ATD1\nname_u1=a\n", 0, {}},
      {"CountTrailingLetters", "[baza]\nkol_uzlov=1x\ntel_1=ATD1\n", 0, {}},
      {"CountHexNotTaken", "[baza]\nkol_uzlov=0x1\ntel_1=ATD1\n", 0, {}},
      {"CountSignedPlus", "[baza]\nkol_uzlov=+1\ntel_1=ATD1\n", 1, {{1, {"ATD1", ""}}}},
      {"CountPlusMinus", "[baza]\nkol_uzlov=+-1\ntel_1=ATD1\n", 0, {}},
      {"CountBeyond32Bits", "[baza]\nkol_uzlov=2147483648\ntel_1=ATD1\n", 0, {}},
      {"CountLargest32Bit", Nodes(2147483647, 1), 255, WrittenNodes(1)},
      {"CountEmpty", "[baza]\nkol_uzlov=\ntel_1=ATD1\n", 0, {}},
      {"MissingFile", std::nullopt, 0, {}},
      {"EmptyFile", "", 0, {}},
      {"MissingSection", "[other]\nkol_uzlov=2\ntel_1=ATD1\nname_u1=a\n", 0, {}},
      {"KeysBeforeAnySection", "kol_uzlov=1\ntel_1=ATD1\n[baza]\n", 0, {}},
      {"KeysOfAnotherSectionIgnored", "[baza]\nkol_uzlov=1\n[other]\ntel_1=ATD1\nname_u1=a\n", 1, {{1, {"", ""}}}},
      {"MissingKeys", "[baza]\nkol_uzlov=3\ntel_1=ATD1\nname_u2=Second\n", 3,
       {{1, {"ATD1", ""}}, {2, {"", "Second"}}, {3, {"", ""}}}},
      {"ThreeHundredNodesKeep255", Nodes(300, 300), 255, WrittenNodes(255)},
      {"CyrillicNameCp1251ReadAsUtf8", "[baza]\nkol_uzlov=1\ntel_1=ATD1\nname_u1=" + kBoilerCp1251 + " \xB9" "2\n", 1,
       {{1, {"ATD1", kBoilerUtf8 + " \xE2\x84\x96" "2"}}}},
      {"Utf8BomKeptAsUtf8", "\xEF\xBB\xBF[baza]\r\nkol_uzlov=1\r\nname_u1=" + kBoilerUtf8 + " \xE2\x84\x96" "1\r\n", 1,
       {{1, {"", kBoilerUtf8 + " \xE2\x84\x96" "1"}}}},
      {"Utf8BomCharacterNotIn1251Kept", "\xEF\xBB\xBF[baza]\nkol_uzlov=1\nname_u1=a\xE4\xB8\xADz\n", 1,
       {{1, {"", "a\xE4\xB8\xADz"}}}},
      {"Utf8WithoutBomKeptAsUtf8", "[baza]\r\nkol_uzlov=2\r\nname_u1=" + kBoilerUtf8 + " \xE2\x84\x96" "1\r\n"
                                   "tel_2=ATD1\r\nname_u2=School\r\n", 2,
       {{1, {"", kBoilerUtf8 + " \xE2\x84\x96" "1"}}, {2, {"ATD1", "School"}}}},
      {"Utf8WithoutBomCharacterNotIn1251Kept", "[baza]\nkol_uzlov=1\nname_u1=a\xE4\xB8\xADz\n", 1,
       {{1, {"", "a\xE4\xB8\xADz"}}}},
      // One byte that is not UTF-8 anywhere in the file: all of it is 1251,
      // so the UTF-8 name comes out as the familiar garble.
      {"Utf8AndOne1251NameReadAs1251", "[baza]\nkol_uzlov=2\nname_u1=" + kBoilerUtf8 + "\nname_u2=" + kBoilerCp1251 + "\n", 2,
       {{1, {"", "РљРѕС‚РµР»СЊРЅР°СЏ"}}, {2, {"", kBoilerUtf8}}}},
      {"Utf8OverlongFormReadAs1251", "[baza]\nkol_uzlov=1\nname_u1=\xC0\xAF\xD0\x9A\n", 1, {{1, {"", "АЇРљ"}}}},
      {"Utf8SurrogateReadAs1251", "[baza]\nkol_uzlov=1\nname_u1=\xED\xA0\x80\n", 1, {{1, {"", "н\u00A0Ђ"}}}},
      {"Utf8AboveU10FFFFReadAs1251", "[baza]\nkol_uzlov=1\nname_u1=\xF4\x90\x80\x80\n", 1, {{1, {"", "фђЂЂ"}}}},
      {"Utf8CutAtTheEndReadAs1251", "[baza]\nkol_uzlov=1\nname_u1=" + kBoilerUtf8 + "\xD0", 1,
       {{1, {"", "РљРѕС‚РµР»СЊРЅР°СЏР"}}}},
      {"SectionAndKeyCase", "[BaZa]\nKOL_UZLOV=1\nTEL_1=ATD1\nName_U1=a\n", 1, {{1, {"ATD1", "a"}}}},
      {"BlanksAroundNamesAndValues", "  [ baza ]  \n\tkol_uzlov =  1 \n tel_1\t=  ATD 1  \n", 1, {{1, {"ATD 1", ""}}}},
      {"ValueVerbatim", "[baza]\nkol_uzlov=2\ntel_1=ATD+7900 ; comment\nname_u1=\"Quoted\" 'x' # y\n"
                        "name_u2=first\n    more=continued\n", 2,
       {{1, {"ATD+7900 ; comment", "\"Quoted\" 'x' # y"}}, {2, {"", "first"}}}},
      {"CommentLines", "; [baza]\n[baza]\n;kol_uzlov=9\nkol_uzlov=1\n  ;tel_1=commented\ntel_1=real\n", 1,
       {{1, {"real", ""}}}},
      {"LongLineKeptWhole", "[baza]\nkol_uzlov=1\nname_u1=" + longName + "\ntel_1=ATD1\n", 1, {{1, {"ATD1", longName}}}},
      {"DuplicateKeysFirstWins", "[baza]\nkol_uzlov=1\ntel_1=first\nTEL_1=second\nkol_uzlov=5\n", 1,
       {{1, {"first", ""}}}},
      {"SecondSectionOfSameNameNotRead", "[baza]\nkol_uzlov=2\ntel_1=one\n[baza]\ntel_2=two\n", 2,
       {{1, {"one", ""}}, {2, {"", ""}}}},
      {"LfAndCrLfAndCrLineEnds", "[baza]\nkol_uzlov=2\r\ntel_1=a\rtel_2=b\r\n", 2, {{1, {"a", ""}}, {2, {"b", ""}}}},
      {"NoLineEndAtTheEnd", "[baza]\nkol_uzlov=1\ntel_1=ATD1", 1, {{1, {"ATD1", ""}}}},
      {"BinaryGarbage", Garbage(65536), 0, {}},
      {"GarbageAfterTheKeys", "[baza]\nkol_uzlov=1\ntel_1=A" + std::string(1, '\0') + "B\n" + Garbage(4096), 1,
       {{1, {std::string("A\0B", 3), ""}}}},
  };
}

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.label; }

// A fresh temporary folder per test.
template <class Case>
class TempFolderTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The name of a parameterized test has a slash before its label, which would make a nested
    // folder out of it.
    for (char& c : name) c = c == '/' ? '-' : c;
    // The process number keeps test programs running at the same time out of each other's folders,
    // and the test name does so within one process.
    dir_ = fs::temp_directory_path() / ("talvik-nodes-" + std::to_string(::getpid()) + "-" + name);
    // Process numbers are used again, so a folder left by an earlier run that was cut short may
    // still be there.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up does not turn a passed
    // test into a failed one.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

using NodeDirectoryTable = TempFolderTest<DirectoryCase>;

TEST_P(NodeDirectoryTable, Loads) {
  const DirectoryCase& c = GetParam();
  const fs::path ini = dir_ / "gsm_csd.ini";
  // A case without file contents creates nothing, and the loader meets a path that does not exist.
  if (c.file) {
    // Binary mode keeps line ends and zero bytes exactly as the case gives them. The stream is a
    // temporary and closes at the end of this statement, so the file is complete before it is
    // loaded.
    std::ofstream(ini, std::ios::binary) << *c.file;
  }
  NodeDirectory dir;
  dir.count = 99;  // what a load starts from must not matter
  // The load has to empty the slots it does not fill; a phone left over here would appear as one
  // of the nodes when the count is 7 or more.
  dir.phones[7] = "stale";
  LoadNodeDirectory(ini, dir);

  EXPECT_EQ(dir.count, c.count);
  // All 256 slots are checked, slot 0 and those beyond the count included, so a value written to
  // the wrong place is found.
  for (int slot = 0; slot < 256; ++slot) {
    const auto it = c.nodes.find(slot);
    // A slot the case does not name is expected to be empty, both phone and name.
    const Node expected = it == c.nodes.end() ? Node{} : it->second;
    EXPECT_EQ(dir.phones[static_cast<std::size_t>(slot)], expected.phone) << "phone slot " << slot;
    EXPECT_EQ(dir.names[static_cast<std::size_t>(slot)], expected.name) << "name slot " << slot;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NodeDirectoryTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DirectoryCase>& info) { return info.param.label; });

#ifndef _WIN32  // FIFOs, device nodes and the child process are POSIX
// What a node directory path can be besides a file. Each load runs in a child
// process, so that one that blocks or reads without end is ended by the test.
struct KindCase {
  std::string label;
  // Puts the object to be tested at ini. The second path is the test's own folder, for cases that
  // need another file there, such as the target of a link.
  std::function<void(const fs::path& ini, const fs::path& dir)> make;
  int count;
};

const std::string kOneNode = "[baza]\nkol_uzlov=1\ntel_1=ATD1\nname_u1=North\n";
// The largest size that is still read: 1048576 bytes.
constexpr std::size_t kMegabyte = 1024 * 1024;

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The one node, then comment lines up to exactly size bytes.
std::string PaddedTo(std::size_t size) {
  std::string text = kOneNode;
  while (text.size() < size) {
    // The length of the next line with its semicolon and line break, at most 80 and never more
    // than is missing. One megabyte leaves 1048532 bytes after the 44 of the node: 13106 full
    // lines and one of 52.
    const std::size_t line = std::min<std::size_t>(80, size - text.size());
    text += ";" + std::string(line - 1, 'x');
    // The last x gives way to the line break, so the length stays as computed. With a single byte
    // left there is room only for the semicolon.
    if (line > 1) text.back() = '\n';
  }
  return text;
}

std::vector<KindCase> KindCases() {
  // Opening a FIFO for reading waits for a writer that never comes, and /dev/zero has no end, so
  // these two would hang or fill memory if they were opened and read like files. A link is judged
  // by what it points to. One byte over the limit yields no nodes at all, not the part that fits.
  return {
      {"Directory", [](const fs::path& ini, const fs::path&) { fs::create_directory(ini); }, 0},
      {"Fifo", [](const fs::path& ini, const fs::path&) { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, 0},
      {"DeviceThroughALink", [](const fs::path& ini, const fs::path&) { fs::create_symlink("/dev/zero", ini); }, 0},
      {"DanglingLink", [](const fs::path& ini, const fs::path& dir) { fs::create_symlink(dir / "none", ini); }, 0},
      {"LinkToAFile",
       [](const fs::path& ini, const fs::path& dir) {
         // The target is a regular file beside the link, so following the link must give the one
         // node.
         WriteFile(dir / "real.ini", kOneNode);
         fs::create_symlink(dir / "real.ini", ini);
       },
       1},
      {"ExactlyOneMegabyte", [](const fs::path& ini, const fs::path&) { WriteFile(ini, PaddedTo(kMegabyte)); }, 1},
      {"OneByteOverAMegabyte", [](const fs::path& ini, const fs::path&) { WriteFile(ini, PaddedTo(kMegabyte + 1)); }, 0},
  };
}

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

// The node count and the first name, or nothing when the child did not
// answer within the bound (it is killed then) or died.
std::optional<std::pair<int, std::string>> LoadInChild(const fs::path& ini, int boundMs) {
  // The child writes its answer to fds[1] and the parent reads it from fds[0]; each closes the end
  // it does not use.
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer's own mappings are far above any such limit
    const rlimit memory{512u << 20, 512u << 20};  // a read without end fails here, not the machine
    ::setrlimit(RLIMIT_AS, &memory);
#endif
    try {  // nothing may leave the child but its answer: not even into the test runner
      NodeDirectory dir;
      LoadNodeDirectory(ini, dir);
      // Count, blank, name: one loaded node gives "1 North", an empty directory "0 " with nothing
      // after the blank.
      const std::string answer = std::to_string(dir.count) + " " + dir.names[1];
      [[maybe_unused]] const auto written = ::write(fds[1], answer.data(), answer.size());
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  bool done = false;
  // One deadline for the whole answer, on a clock that does not jump when the system time is set.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done) {
    // Worked out anew in each round, so an answer that trickles in piece by piece cannot stretch
    // the bound.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    // Zero means that the time ran out and a negative result an error. Both leave done false, so
    // the child is killed below.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    const auto n = ::read(fds[0], buf, sizeof buf);
    // A read of 0 is the end of the pipe, reached when the child is gone. That needs the parent's
    // own copy of the write end closed above; with it open the end would never come.
    if (n <= 0) done = true;
    else answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // Has to come before the wait, which would otherwise block for as long as a stuck child does.
  if (!done) ::kill(child, SIGKILL);
  // The wait below is made on either way out, so that the ended child does not stay behind as a
  // zombie.
  int status = 0;
  ::waitpid(child, &status, 0);
  // An answer counts only if it is complete and the child exited normally with 0. WIFEXITED is
  // asked first because the exit status has no meaning for a process ended by a signal.
  if (!done || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  // Split at the first blank only, so a name with blanks in it would stay whole.
  const std::size_t blank = answer.find(' ');
  return std::make_pair(std::stoi(answer.substr(0, blank)), answer.substr(blank + 1));
}

using NodeDirectoryKinds = TempFolderTest<KindCase>;

TEST_P(NodeDirectoryKinds, OnlyARegularFileOfAtMostAMegabyteIsRead) {
  const KindCase& c = GetParam();
  const fs::path ini = dir_ / "gsm_csd.ini";
  // An ASSERT inside make only returns from make. This wrapper carries the failure out, so the
  // test does not go on without its FIFO.
  ASSERT_NO_FATAL_FAILURE(c.make(ini, dir_));
  // Far more than a load needs, so that a slow machine does not look like a blocked one.
  const auto loaded = LoadInChild(ini, 5000);
  ASSERT_TRUE(loaded.has_value()) << "the load did not end within 5 s, or it failed";
  EXPECT_EQ(loaded->first, c.count);
  // Shows that the content was really read and not just counted; with no nodes the name slot must
  // be empty.
  EXPECT_EQ(loaded->second, c.count > 0 ? "North" : "");
}

INSTANTIATE_TEST_SUITE_P(Paths, NodeDirectoryKinds, ::testing::ValuesIn(KindCases()),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.label; });
#endif

}  // namespace
}  // namespace talvik
