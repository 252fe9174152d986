// Which phone texts may go to the modem as its dial line.
#include <gtest/gtest.h>

#include <string>

#include "dial_text.h"

namespace talvik {
namespace {

TEST(DialText, OnlyTheDialCommandAndADialableNumberPass) {
  struct Case {
    std::string text;
    bool dialable;
  };
  const Case cases[] = {
      {"ATD+79001234567", true},
      {"atd+79001234567", true},
      {"ATDT89001234567", true},
      {"ATDP8,W9001234", true},
      {"ATD*99#;", true},
      {"ATD+7900", true},
      {"", false},                   // nothing to dial
      {"ATD", false},                // no number
      {"+79000000000", false},       // no dial command: the modem would not dial
      {"ATD1\rAT&F", false},         // a second command after the CR
      {"ATD1\n", false},
      {"ATD 79001234567", true},     // a modem passes over blanks, - ( ) . in a dial string
      {"ATD+7900-123", true},
      {"ATD+7 900 123-45-67", true}, // as a directory written by hand holds it
      {"ATD8(900)1.2", true},
      {"ATD - ( ) .", false},        // nothing but what the modem passes over: no number
      {"ATD+7900123456\x01", false},  // the 15th byte goes out
      {"ATD+79001234567\x01", true},  // the 16th is never sent
      {"ATD+7900123456Ж", false},
      {"ATD+79001234567Ж", true},
      {"ATD+7900\x01", false},
      {"ATDL", false},               // L redials the last number: not a number
      {"ATD+7900Ж", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DialTextProblem(c.text).empty(), c.dialable) << DialTextProblem(c.text);
  }
  EXPECT_EQ(DialTextProblem(""), kEmptyPhoneText);
  // A control character is shown, not sent on to the terminal that shows it.
  EXPECT_EQ(DialTextProblem("ATD1\rAT&F"),
            "Номер телефона «ATD1\\x0DAT&F» не годится для набора: нужна команда ATD и за ней только цифры, знаки "
            "+ * # , W P T ; и пробелы, - ( ) .");
}

}  // namespace
}  // namespace talvik
