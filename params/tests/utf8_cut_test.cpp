// Long names cut for a line of their own, never inside a character.
#include <gtest/gtest.h>

#include "utf8_cut.h"

namespace talvik {
namespace {

TEST(CutUtf8, EndsAtACharactersStart) {
  std::string name;
  for (int i = 0; i < 300; ++i) name += "Ж";  // two bytes each
  for (std::size_t limit : {0u, 1u, 2u, 3u, 239u, 240u, 599u, 600u, 700u}) {
    SCOPED_TRACE(limit);
    const std::string cut = CutUtf8(name, limit);
    EXPECT_LE(cut.size(), limit);
    EXPECT_GE(cut.size() + 1, std::min<std::size_t>(limit, name.size()));
    EXPECT_EQ(cut.size() % 2, 0u);
  }
  EXPECT_EQ(CutUtf8("ab€c", 4), "ab");  // € takes three bytes
  EXPECT_EQ(CutUtf8("ab€c", 5), "ab€");
  EXPECT_EQ(CutUtf8("abc", 2), "ab");
}

// A fixed-width column counts characters: "Узел №7" is 7 of them in 13 bytes.
TEST(CutUtf8, ToCharactersForAColumn) {
  EXPECT_EQ(Utf8Characters("Узел №7"), 7u);
  EXPECT_EQ(Utf8Characters(""), 0u);
  const std::pair<std::size_t, const char*> cases[] = {
      {0, ""}, {1, "У"}, {4, "Узел"}, {6, "Узел №"}, {7, "Узел №7"}, {20, "Узел №7"}};
  for (const auto& [width, cut] : cases) EXPECT_EQ(CutUtf8Characters("Узел №7", width), cut) << width;
}

}  // namespace
}  // namespace talvik
