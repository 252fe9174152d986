/*
 * Pins down the table of labels, widths and decimals behind the parameter report, and the column
 * formats derived from the maximum flows. FillParameterTable must run before the table is used,
 * which the fixture does for each test. ComputeColumnFormat reads parameters 10, 20, 30 and 40 and
 * passes them through the thresholds of FlowChannelDecimals to fill the slots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "column_format.h"
#include "cp1251.h"
#include "parameter_table.h"

namespace talvik {
namespace {

class ParameterTableTest : public ::testing::Test {
 protected:
  void SetUp() override { FillParameterTable(table); }
  ParameterTable table;
};

// Latin and Cyrillic letters can look the same on screen, so the labels are compared as CP1251
// bytes. Literals such as "\xEC" "3/" are split because a hex escape swallows the hex digits that
// follow it: joined, it would read as \xEC3.
TEST_F(ParameterTableTest, LabelsKeepTheirLatinLettersAndBlanksInTheReportBytes) {
  const auto bytes = [this](int n) { return Cp1251(table[n].label); };
  // Label 16 starts with a Latin C, then the Cyrillic "м".
  EXPECT_EQ(bytes(16).substr(0, 2), std::string("\x43\xEC"));
  // "Gconst., м3/час": Latin G and "const", then Cyrillic "м" (0xEC).
  EXPECT_EQ(bytes(12), std::string("Gconst., \xEC" "3/\xF7\xE0\xF1"));
  // "Тconst.,гр.C": Cyrillic Т (0xD2), Latin const and the final Latin C.
  EXPECT_EQ(bytes(52), std::string("\xD2" "const.,\xE3\xF0.C"));
  // "Тw:=  1.385/1.391": Cyrillic Т, Latin w, two blanks.
  EXPECT_EQ(bytes(53), std::string("\xD2" "w:=  1.385/1.391"));
  // "Ед.измерения W" ends with a Latin W.
  EXPECT_EQ(bytes(9).back(), 'W');
  // 0xC5 is the Cyrillic "Е"; a Latin "E" would be 0x45.
  EXPECT_EQ(bytes(9).front(), '\xC5');
  EXPECT_EQ(bytes(8), "DCON");
  // "Pconst.,Мпа": Latin P, Cyrillic М (0xCC).
  EXPECT_EQ(bytes(68), std::string("Pconst.,\xCC\xEF\xE0"));
  // "Индекс Вых.N1" with a Latin N.
  EXPECT_EQ(bytes(123), std::string("\xC8\xED\xE4\xE5\xEA\xF1 \xC2\xFB\xF5.N1"));
}

// Trailing and inner blanks belong to the labels: "w1.1:=  " ends with two, and trimming them
// would break the comparison.
TEST_F(ParameterTableTest, LabelsMatchTheirUtf8Texts) {
  const struct {
    int number;
    const char* utf8;
  } cases[] = {
      {0, "Серийный номер"},   {2, "Пароль на обнул."},  {13, "Вн.диаметр   ,мм"}, {17, "Длина кабеля , м"},
      {19, "Задержка ПЭП,мкс"}, {50, "Код 100 ом."},       {89, "Код АЦП 20ма."},    {90, "w1.1:=  "},
      {99, "w1.10:=  "},        {100, "w2.1:=  "},         {109, "w2.10:=  "},       {110, "Сброс"},
      {111, "Архив обьема"},    {112, "Окно УЗС  , мкс"},  {116, "Ширина УЗС  "},    {122, "Хорда"},
      {124, "Шкала  Вых.N1"},   {131, "Вес   вых1"},       {134, "Значение Вых.2"},  {140, "Граница 1.1"},
      {144, "Граница 1.5"},     {145, "Ккор. 1.1"},        {150, "Граница 2.1"},     {179, "Ккор. 4.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(table[c.number].label, c.utf8) << "label " << c.number;
}

TEST_F(ParameterTableTest, OnlyChannelOneCarriesLabelsAndFormatsRepeatPerR) {
  for (int r = 0; r < 10; ++r) {
    for (int c = 2; c <= 4; ++c) {
      // Tens give the channel and units the row: channel 3, row 8 is parameter 38 and must share
      // the format of 18.
      const int p = 10 * c + r;
      EXPECT_TRUE(table[p].label.empty()) << p;
      EXPECT_TRUE(table[p].hasFormat) << p;
      EXPECT_EQ(table[p].width, table[10 + r].width) << p;
      EXPECT_EQ(table[p].decimals, table[10 + r].decimals) << p;
    }
  }
  // Here the pattern repeats every 4 numbers: 65 gives (65 - 52) % 4 = 1 and so follows 53. The
  // next group repeats every 5, so 87 follows 72.
  for (int p = 56; p <= 67; ++p) EXPECT_EQ(table[p].decimals, table[52 + (p - 52) % 4].decimals) << p;
  for (int p = 73; p <= 87; ++p) EXPECT_EQ(table[p].width, table[68 + (p - 68) % 5].width) << p;
  for (int p = 113; p <= 115; ++p) EXPECT_TRUE(table[p].label.empty() && table[p].hasFormat) << p;
}

TEST_F(ParameterTableTest, WidthsAndDecimals) {
  const struct {
    int number;
    int width;
    int decimals;
  } cases[] = {
      {0, 7, 0},  {1, 4, 0},  {2, 2, 0},  {9, 2, 0},  {10, 7, 1},  {18, 7, 5},  {19, 5, 3},  {43, 7, 2},
      {52, 6, 2}, {53, 5, 3}, {65, 5, 3}, {68, 7, 4}, {87, 7, 4},  {50, 0, 1},  {51, 8, 1},  {88, 7, 1},
      {90, 5, 2}, {109, 5, 2}, {111, 5, 0}, {119, 5, 0}, {122, 7, 0},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(table[c.number].hasFormat) << c.number;
    EXPECT_EQ(table[c.number].width, c.width) << c.number;
    EXPECT_EQ(table[c.number].decimals, c.decimals) << c.number;
  }
  // hasFormat is separate from the width: parameter 50 has a format of width 0, whereas 110, 140
  // and 179 have a label but no format.
  for (int p : {110, 120, 121, 123, 140, 179, 180, 255}) EXPECT_FALSE(table[p].hasFormat) << p;
  for (int p : {120, 121, 135, 139, 180, 255}) EXPECT_TRUE(table[p].label.empty()) << p;
}

// Zero widths mark a format not yet computed, since the computed slots checked below have widths
// of 5 to 7.
TEST(ColumnFormatTest, AllSlotsAreZeroBeforeAnyComputation) {
  const ColumnFormat format;
  for (const ColumnSlot& s : format.slots) {
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.decimals, 0);
  }
}

// A limit itself still belongs to the finer step: 10 keeps 4 decimals, 10.5 drops to 3. NaN is
// greater than no limit and so gets 4, like 0 and -5.
TEST(ColumnFormatTest, DecimalsFollowTheStrictThresholdsOfTheMaximumFlow) {
  const struct {
    double maxFlow;
    int decimals;
  } cases[] = {
      {10, 4}, {10.5, 3}, {100, 3}, {1000, 2}, {10000, 1}, {10000.5, 0}, {-5, 4}, {0, 4},
      {std::numeric_limits<double>::quiet_NaN(), 4},
  };
  for (const auto& c : cases) EXPECT_EQ(FlowChannelDecimals(c.maxFlow), c.decimals) << c.maxFlow;
}

TEST(ColumnFormatTest, SlotsTakeEachChannelsDecimals) {
  MeterValueTable values;
  values.Parameter(10) = 10.5;     // d1 = 3
  values.Parameter(20) = 10000.5;  // d2 = 0
  values.Parameter(30) = 1000;     // d3 = 2
  values.Parameter(40) = std::numeric_limits<double>::quiet_NaN();  // d4 = 4
  ColumnFormat format;
  ComputeColumnFormat(values, format);
  const int d[] = {3, 0, 2, 4};
  // Slots come in groups of four, one per channel. The first and fourth groups follow the
  // channel's maximum flow, the second has 2 decimals and the third 3, whatever the flow.
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(format.slots[c].width, 6);
    EXPECT_EQ(format.slots[c].decimals, d[c]);
    EXPECT_EQ(format.slots[4 + c].width, 6);
    EXPECT_EQ(format.slots[4 + c].decimals, 2);
    EXPECT_EQ(format.slots[8 + c].width, 5);
    EXPECT_EQ(format.slots[8 + c].decimals, 3);
    EXPECT_EQ(format.slots[12 + c].width, 6);
    EXPECT_EQ(format.slots[12 + c].decimals, d[c]);
  }
  EXPECT_EQ(format.slots[16].width, 7);
  EXPECT_EQ(format.slots[16].decimals, 3);
  EXPECT_EQ(format.slots[17].width, 7);
  EXPECT_EQ(format.slots[17].decimals, 0);
}

}  // namespace
}  // namespace talvik
