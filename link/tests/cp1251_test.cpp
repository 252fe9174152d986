// Code page 1251 texts: one byte per character, both ways.
#include <gtest/gtest.h>

#include <string>

#include "cp1251.h"

namespace talvik {
namespace {

TEST(Cp1251Text, OneBytePerCharacterBothWays) {
  EXPECT_EQ(Cp1251("Гкал"), "\xC3\xEA\xE0\xEB");
  EXPECT_EQ(Cp1251(" Гдж"), "\x20\xC3\xE4\xE6");
  EXPECT_EQ(Cp1251("№ запроса="), "\xB9\x20\xE7\xE0\xEF\xF0\xEE\xF1\xE0\x3D");
  EXPECT_EQ(Cp1251("Ёё"), "\xA8\xB8");
  const std::string mixed = "T1,гр.C: Сбой связи !";
  EXPECT_EQ(Cp1251(mixed).size(), 21u);
  EXPECT_EQ(Utf8FromCp1251(Cp1251(mixed)), mixed);
}

TEST(Cp1251Text, CharactersTheCodePageLacksBecomeQuestionMarks) {
  EXPECT_EQ(Cp1251("aäb"), "a?b");
  EXPECT_EQ(Cp1251("日本"), "??");
  // A stray byte that is not UTF-8 is one character, not the end of the text.
  EXPECT_EQ(Cp1251(std::string("x\xFFy")), "x?y");
}

}  // namespace
}  // namespace talvik
