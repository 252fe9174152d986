// Bad operator input at the link level: the port and address texts, and
// node directories far off what the file should hold. Small odd directories
// are the node directory tests' own; these are the big and hostile ones,
// each taken apart in memory and read from a real file within a bound of time.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fault_test_support.h"
#include "input_error.h"
#include "line_session.h"
#include "node_directory.h"
#include "platform_paths.h"

namespace talvik {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct LinkByteCase {
  std::string text;
  std::optional<int> value;  // nothing: InputError naming the text
};

// Integers keep their low 8 bits; what is not a 32-bit integer is refused.
const LinkByteCase kLinkByteCases[] = {
    {"", std::nullopt},   {"abc", std::nullopt}, {" 1", 1},   {"1.5", std::nullopt},
    {"-1", 255},          {"256", 0},            {"99999999999", std::nullopt},
};

TEST(BadInput, PortAndAddressTexts) {
  for (const LinkByteCase& c : kLinkByteCases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    if (c.value) {
      EXPECT_EQ(ParseLinkByte(c.text), *c.value);
      continue;
    }
    try {
      ParseLinkByte(c.text);
      ADD_FAILURE() << "no InputError";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find("«" + c.text + "»"), std::string::npos) << e.what();
    }
  }
}

constexpr std::size_t kTenMegabytes = 10u << 20;
// Far above what a linear read of 10 MB takes even in a debug build, far
// below what a quadratic one would.
constexpr std::chrono::seconds kReadBound{10};

std::string Garbage(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

// Lines of other keys up to about size bytes.
std::string FillerKeys(std::size_t size) {
  std::string s;
  s.reserve(size + 64);
  for (int n = 0; s.size() < size; ++n) s += "other_key_" + std::to_string(n) + "=some value\r\n";
  return s;
}

const std::string kOneNode = "[baza]\r\nkol_uzlov=1\r\ntel_1=ATD+79001112233\r\nname_u1=North\r\n";

struct DirectoryCase {
  std::string label;
  std::function<std::string()> file;  // made when the case runs, not at start-up
  int count;
  std::string phone1;
  std::string name1;
  std::size_t name1Copies = 1;  // the name is name1 this many times over
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.label; }

std::string Duplicates() {
  std::string s = "[baza]\nkol_uzlov=1\ntel_1=first\n";
  for (int n = 0; n < 200000; ++n) s += "tel_1=again" + std::to_string(n) + "\nkol_uzlov=7\n";
  return s;
}

std::vector<DirectoryCase> DirectoryCases() {
  return {
      {"TenMegabytesOfGarbage", [] { return Garbage(kTenMegabytes, 3); }, 0, "", ""},
      {"TenMegabytesWithoutALineEnd", [] { return std::string(kTenMegabytes, 'x'); }, 0, "", ""},
      {"TenMegabytesOfKeysBeforeTheNodes", [] { return "[baza]\r\n" + FillerKeys(kTenMegabytes) + kOneNode.substr(8); },
       1, "ATD+79001112233", "North"},
      {"NodesThenTenMegabytesOfGarbage", [] { return kOneNode + Garbage(kTenMegabytes, 4); }, 1, "ATD+79001112233",
       "North"},
      {"TenMegabyteName",
       [] { return "[baza]\nkol_uzlov=1\nname_u1=" + std::string(kTenMegabytes, 'n') + "\ntel_1=ATD1\n"; }, 1, "ATD1", "n",
       kTenMegabytes},
      {"TwoHundredThousandDuplicates", Duplicates, 1, "first", ""},
      {"CountWrappingTo32Bits", [] { return std::string("[baza]\nkol_uzlov=4294967297\ntel_1=ATD1\n"); }, 0, "", ""},
      {"CountOfTwentyDigits", [] { return std::string("[baza]\nkol_uzlov=99999999999999999999\ntel_1=ATD1\n"); }, 0,
       "", ""},
      {"NulBytesOnly", [] { return std::string(65536, '\0'); }, 0, "", ""},
  };
}

class BadNodeDirectory : public ::testing::TestWithParam<DirectoryCase> {};

// The nodes a directory gave; count 0 with every slot empty when it gave none.
void CheckNodes(const NodeDirectory& dir, int count, const std::string& phone1, const std::string& name1Piece,
                std::size_t name1Copies) {
  EXPECT_EQ(dir.count, count);
  EXPECT_EQ(dir.phones[1], count > 0 ? phone1 : "");
  std::string name1;
  if (count > 0) {
    for (std::size_t k = 0; k < name1Copies; ++k) name1 += name1Piece;
  }
  EXPECT_EQ(dir.names[1].size(), name1.size());
  EXPECT_TRUE(dir.names[1] == name1);  // not printed: it may be 10 MB
  EXPECT_TRUE(dir.phones[0].empty() && dir.names[0].empty());
  for (std::size_t n = static_cast<std::size_t>(count) + 1; n < dir.phones.size(); ++n) {
    EXPECT_TRUE(dir.phones[n].empty() && dir.names[n].empty()) << "slot " << n;
  }
}

// The reader takes such texts apart within its bound; as a file, one above
// the directory's size limit is not read at all (no nodes), also within it.
TEST_P(BadNodeDirectory, LoadsWithinItsBound) {
  const DirectoryCase& c = GetParam();
  testing::TalvikHome home;
  const std::string text = c.file();
  std::ofstream(NodeDirectoryPath(), std::ios::binary) << text;

  NodeDirectory parsed;
  auto started = Clock::now();
  ParseNodeDirectory(text, parsed);
  EXPECT_LT(Clock::now() - started, kReadBound);
  {
    SCOPED_TRACE("the text in memory");
    CheckNodes(parsed, c.count, c.phone1, c.name1, c.name1Copies);
  }

  NodeDirectory loaded;
  started = Clock::now();
  LoadNodeDirectory(NodeDirectoryPath(), loaded);
  EXPECT_LT(Clock::now() - started, kReadBound);
  {
    SCOPED_TRACE("the file");
    CheckNodes(loaded, text.size() > kMaxNodeDirectoryBytes ? 0 : c.count, c.phone1, c.name1, c.name1Copies);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadNodeDirectory, ::testing::ValuesIn(DirectoryCases()),
                         [](const ::testing::TestParamInfo<DirectoryCase>& info) { return info.param.label; });

}  // namespace
}  // namespace talvik
