// The node directory read from real files in a temporary folder.
#include "node_directory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace talvik {
namespace {

namespace fs = std::filesystem;

struct Node {
  std::string phone, name;
};

struct DirectoryCase {
  std::string label;
  std::optional<std::string> file;  // nothing: no file at all
  int count;
  std::map<int, Node> nodes;        // slots to check; every other slot must be empty
};

std::string Nodes(int declared, int written) {
  std::string s = "[baza]\r\nkol_uzlov=" + std::to_string(declared) + "\r\n";
  for (int n = 1; n <= written; ++n) {
    s += "tel_" + std::to_string(n) + "=ATD+7900000" + std::to_string(1000 + n) + "\r\n";
    s += "name_u" + std::to_string(n) + "=Node " + std::to_string(n) + "\r\n";
  }
  return s;
}

std::map<int, Node> WrittenNodes(int count) {
  std::map<int, Node> nodes;
  for (int n = 1; n <= count; ++n) {
    nodes[n] = {"ATD+7900000" + std::to_string(1000 + n), "Node " + std::to_string(n)};
  }
  return nodes;
}

std::string Garbage(std::size_t size) {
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
const std::string kBoilerUtf8 = "\xD0\x9A\xD0\xBE\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C\xD0\xBD\xD0\xB0\xD1\x8F";

std::vector<DirectoryCase> Cases() {
  const std::string longName(100000, 'x');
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

class NodeDirectoryTable : public ::testing::TestWithParam<DirectoryCase> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '-' : c;
    dir_ = fs::temp_directory_path() / ("talvik-nodes-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path dir_;
};

TEST_P(NodeDirectoryTable, Loads) {
  const DirectoryCase& c = GetParam();
  const fs::path ini = dir_ / "gsm_csd.ini";
  if (c.file) {
    std::ofstream(ini, std::ios::binary) << *c.file;
  }
  NodeDirectory dir;
  dir.count = 99;  // what a load starts from must not matter
  dir.phones[7] = "stale";
  LoadNodeDirectory(ini, dir);

  EXPECT_EQ(dir.count, c.count);
  for (int slot = 0; slot < 256; ++slot) {
    const auto it = c.nodes.find(slot);
    const Node expected = it == c.nodes.end() ? Node{} : it->second;
    EXPECT_EQ(dir.phones[static_cast<std::size_t>(slot)], expected.phone) << "phone slot " << slot;
    EXPECT_EQ(dir.names[static_cast<std::size_t>(slot)], expected.name) << "name slot " << slot;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NodeDirectoryTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DirectoryCase>& info) { return info.param.label; });

}  // namespace
}  // namespace talvik
