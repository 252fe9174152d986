/*
 * Builds the description of the parameters from constant rows and a few numbering rules. Filling
 * starts from an empty table; listed rows are then copied in by number, channel blocks are spread
 * from channel 1 to the other three, and the heat and correction labels are composed in loops.
 * Everything goes through Set, the one place that turns the no-format mark into a flag.
 */
#include "parameter_table.h"

#include <string_view>


namespace talvik {

namespace {

// A format-less row has width -1. Labels keep their runs of blanks and their
// Latin letters (G, P, W, N, w, DCON, const, the C of "гр.C" and of label 16).
struct Row {
  // The row's place in the table. Gaps between rows are therefore allowed, and a number left out
  // stays without label and format.
  int number;
  std::string_view label;
  int width;
  int decimals;
};

// Must lie outside the real widths, and 0 is one of those.
constexpr int kNoFormat = -1;

constexpr Row kGeneral[] = {
    {0, "Серийный номер", 7, 0},   {1, "Пароль на изм.", 4, 0},  {2, "Пароль на обнул.", 2, 0},
    {3, "Отчетный день", 3, 0},    {4, "Авт.переход час", 2, 0}, {5, "Кол.УЗС каналов", 7, 0},
    {6, "Адрес сети", 7, 0},       {7, "Скорость обмена", 6, 0}, {8, "DCON", 6, 0},
    {9, "Ед.измерения W", 2, 0},
};

// Channel 1 of each block; the other channels repeat the formats per r.
constexpr Row kFlowChannel1[] = {
    {10, "G макс., м3/час", 7, 1},  {11, "G мин., м3/час", 8, 2},   {12, "Gconst., м3/час", 8, 2},
    {13, "Вн.диаметр   ,мм", 7, 2}, {14, "База датчиков,мм", 7, 2}, {15, "Усреднение,с", 3, 0},
    {16, "Cмещение нуля,нс", 7, 2}, {17, "Длина кабеля , м", 6, 2}, {18, "Коэфф.коррекции", 7, 5},
    {19, "Задержка ПЭП,мкс", 5, 3},
};
constexpr Row kTemperatureChannel1[] = {
    {52, "Тconst.,гр.C", 6, 2}, {53, "Тw:=  1.385/1.391", 5, 3}, {54, "Т мин.,гр.C", 6, 2}, {55, "Т макс.,гр.C", 6, 2},
};
constexpr Row kPressureChannel1[] = {
    {68, "Pconst.,Мпа", 7, 4}, {69, "P макс.изм.,Мпа", 7, 4}, {70, "P мин.изм.,Мпа", 7, 4},
    {71, "P макс.,Мпа", 7, 4}, {72, "P мин.,Мпа", 7, 4},
};

// FillParameterTable takes its row count from the block, so a shorter array would be read past its
// end. Only the length and the first number are checked here; the numbers in between must be kept
// consecutive by hand.
static_assert(std::size(kFlowChannel1) == kFlowChannels.rows && kFlowChannel1[0].number == kFlowChannels.first);
static_assert(std::size(kTemperatureChannel1) == kTemperatureChannels.rows &&
              kTemperatureChannel1[0].number == kTemperatureChannels.first);
static_assert(std::size(kPressureChannel1) == kPressureChannels.rows &&
              kPressureChannel1[0].number == kPressureChannels.first);

// The pointer carries no length; block.rows is the limit for it.
struct LabelledBlock {
  ChannelBlock block;
  const Row* channel1;
};

constexpr LabelledBlock kChannelBlocks[] = {
    {kFlowChannels, kFlowChannel1},
    {kTemperatureChannels, kTemperatureChannel1},
    {kPressureChannels, kPressureChannel1},
};

constexpr Row kOthers[] = {
    {50, "Код 100 ом.", 0, 1},
    {51, "Код 150 ом.", 8, 1},
    {88, "Код АЦП 4ма.", 7, 1},
    {89, "Код АЦП 20ма.", 7, 1},
    {110, "Сброс", kNoFormat, 0},
    {111, "Архив обьема", 5, 0},
    {112, "Окно УЗС  , мкс", 5, 0},  {113, "", 5, 0}, {114, "", 5, 0}, {115, "", 5, 0},
    {116, "Ширина УЗС  ", 5, 0},     {117, "", 5, 0}, {118, "", 5, 0}, {119, "", 5, 0},
    {122, "Хорда", 7, 0},
    {123, "Индекс Вых.N1", kNoFormat, 0},
    {124, "Шкала  Вых.N1", kNoFormat, 0},
    {125, "Индекс Вых.N2", kNoFormat, 0},
    {126, "Шкала  Вых.N2", kNoFormat, 0},
    {127, "Ток 1 вых1,ма", kNoFormat, 0},
    {128, "Ток 2 вых1,ма", kNoFormat, 0},
    {129, "Ток 1 вых2,ма", kNoFormat, 0},
    {130, "Ток 2 вых2,ма", kNoFormat, 0},
    {131, "Вес   вых1", kNoFormat, 0},
    {132, "Вес   вых2", kNoFormat, 0},
    {133, "Значение Вых.1", kNoFormat, 0},
    {134, "Значение Вых.2", kNoFormat, 0},
};

// The heat coefficients' format.
constexpr int kHeatWidth = 5;
// Set together with the width for both heat systems, so their columns in the report match.
constexpr int kHeatDecimals = 2;

// The correction table: four groups of five borders and five coefficients.
constexpr int kCorrectionFirst = 140;
constexpr int kCorrectionGroups = 4;
// Borders and coefficients together fill the ten numbers from one group to the next, so this
// cannot grow without changing the 10 in the loop below.
constexpr int kCorrectionPoints = 5;

// The number is not checked and must be 0 to 255. Width and decimals become 0 for a row without
// format, since -1 would turn into 255 in the unsigned byte.
void Set(ParameterTable& table, int number, std::string label, int width, int decimals) {
  ParameterDescription& d = table[number];
  d.label = std::move(label);
  d.hasFormat = width != kNoFormat;
  d.width = static_cast<std::uint8_t>(d.hasFormat ? width : 0);
  d.decimals = static_cast<std::uint8_t>(d.hasFormat ? decimals : 0);
}

void SetRow(ParameterTable& table, const Row& row) { Set(table, row.number, std::string(row.label), row.width, row.decimals); }

}  // namespace

void FillParameterTable(ParameterTable& table) {
  // Clears what an earlier fill left, so numbers not listed end up empty and a second call gives
  // the same table.
  table = ParameterTable{};
  for (const Row& row : kGeneral) SetRow(table, row);
  for (const LabelledBlock& labelled : kChannelBlocks) {
    const ChannelBlock& block = labelled.block;
    for (int r = 0; r < block.rows; ++r) {
      const Row& first = labelled.channel1[r];
      SetRow(table, first);
      // Channels 2 to 4 get the format but no label: row 10, with step 10, gives its width 7 and 1
      // decimal to 20, 30 and 40.
      for (int c = 1; c < 4; ++c) Set(table, first.number + c * block.channelStep, std::string(), first.width, first.decimals);
    }
  }
  for (const Row& row : kOthers) SetRow(table, row);
  for (int k = 1; k <= kHeatCoefficients; ++k) {
    const std::string suffix = std::to_string(k) + ":=  ";
    // The label counts from 1 and the number from the block's start, hence the - 1: k = 10 is
    // parameter 99 here and 109 in the second system.
    Set(table, kHeatSystem1First + k - 1, "w1." + suffix, kHeatWidth, kHeatDecimals);
    Set(table, kHeatSystem2First + k - 1, "w2." + suffix, kHeatWidth, kHeatDecimals);
  }
  const std::string border = "Граница ";
  const std::string coefficient = "Ккор. ";
  for (int n = 1; n <= kCorrectionGroups; ++n) {
    // Groups start at 140, 150, 160 and 170. For n = 2 and m = 3 the border is 152 and the
    // coefficient 157, both labelled "2.3"; the last number used is 179.
    const int first = kCorrectionFirst + 10 * (n - 1);
    for (int m = 1; m <= kCorrectionPoints; ++m) {
      const std::string point = std::to_string(n) + "." + std::to_string(m);
      Set(table, first + m - 1, border + point, kNoFormat, 0);
      Set(table, first + kCorrectionPoints + m - 1, coefficient + point, kNoFormat, 0);
    }
  }
}

}  // namespace talvik
