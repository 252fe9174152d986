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
  // 21 is the number of characters; the UTF-8 form is longer, since a Cyrillic letter takes two
  // bytes there.
  EXPECT_EQ(Cp1251(mixed).size(), 21u);
  EXPECT_EQ(Utf8FromCp1251(Cp1251(mixed)), mixed);
}

TEST(Cp1251Text, CharactersTheCodePageLacksBecomeQuestionMarks) {
  // In UTF-8 ä takes two bytes and 日 three, yet each gives a single question mark: the replacement
  // goes by character, not by byte.
  EXPECT_EQ(Cp1251("aäb"), "a?b");
  EXPECT_EQ(Cp1251("日本"), "??");
  // A stray byte that is not UTF-8 is one character, not the end of the text.
  EXPECT_EQ(Cp1251(std::string("x\xFFy")), "x?y");
}

TEST(Cp1251Text, WellFormedUtf8IsToldFromOtherBytes) {
  struct Case {
    const char* label;
    std::string text;
    bool utf8;
  };
  // Many cases stand in pairs on either side of a limit. E0 A0 80 is U+0800, the first character
  // that needs three bytes, while E0 9F BF would spell U+07FF, which fits in two. The 1251 text
  // fails at its start: CA opens a two-byte character, but EE cannot continue it.
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII with a NUL", std::string("a\0b", 3), true},
      {"Cyrillic", "Котельная №1", true},
      {"the same in 1251", Cp1251("Котельная №1"), false},
      {"smallest three-byte", "\xE0\xA0\x80", true},
      {"overlong three-byte", "\xE0\x9F\xBF", false},
      {"last before the surrogates", "\xED\x9F\xBF", true},
      {"a surrogate", "\xED\xA0\x80", false},
      {"smallest four-byte", "\xF0\x90\x80\x80", true},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead C1", "\xC1\xBF", false},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"a lone continuation byte", "a\x80", false},
      {"cut off at the end", "\xD0\x9A\xD0", false},
      {"third byte not a continuation", "\xE2\x84\x41", false},
  };
  // The label tells which row failed, as raw bytes would be hard to recognise.
  for (const Case& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.label;
}

}  // namespace
}  // namespace talvik
