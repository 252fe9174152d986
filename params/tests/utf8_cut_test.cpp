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

}  // namespace
}  // namespace talvik
