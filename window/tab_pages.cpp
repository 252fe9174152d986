/*
 * Holds the fixed table behind the current-values tabs and hands out one shared, read-only copy.
 * Each row ties a label number to the quantity shown there and to its first caption, and rows are
 * grouped by page in the order the pages are listed.
 */
#include "tab_pages.h"

namespace talvik {

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<TabPage>& TabPages() {
  using Q = Quantity;
  // Numbers 2 to 42 and their quantities each appear once. Position does not follow number: labels
  // 36 to 39 stand before 30 to 35, and 42 before 40, so look a label up by its number field, not
  // by counting rows.
  static const std::vector<TabPage> pages{
      {"Gn", "Расход:",
       {{2, Q::Flow1, "G1,м3/час:"}, {3, Q::Flow2, "G2,м3/час:"}, {4, Q::Flow3, "G3,м3/час:"}, {5, Q::Flow4, "G4,м3/час:"}}},
      {"Tn", "Температура:",
       {{6, Q::Temperature1, "T1,гр.C:"}, {7, Q::Temperature2, "T2,гр.C:"}, {8, Q::Temperature3, "T3,гр.C:"},
        {9, Q::Temperature4, "T4,гр.C:"}}},
      {"Pn", "Давление:",
       {{10, Q::Pressure1, "P1,Мпа:"}, {11, Q::Pressure2, "P2,Мпа:"}, {12, Q::Pressure3, "P3,Мпа:"},
        {13, Q::Pressure4, "P4,Мпа:"}}},
      {"PLn", "Плотность:",
       {{14, Q::Density1, "П1,кг/м3:"}, {15, Q::Density2, "П2,кг/м3:"}, {16, Q::Density3, "П3,кг/м3:"},
        {17, Q::Density4, "П4,кг/м3:"}}},
      {"En", "Энтальпия:",
       {{18, Q::Enthalpy1, "Э1,кДж/кг:"}, {19, Q::Enthalpy2, "Э2,кДж/кг:"}, {20, Q::Enthalpy3, "Э3,кДж/кг:"},
        {21, Q::Enthalpy4, "Э4,кДж/кг:"}}},
      {"Mn", "Масса:",
       {{22, Q::MassFlow1, "m1,т/час:"}, {23, Q::MassFlow2, "m2,т/час:"}, {24, Q::MassFlow3, "m3,т/час:"},
        {25, Q::MassFlow4, "m4,т/час:"}}},
      {"MCn", "Накопленные значения:",
       {{26, Q::Mass1, "M1,т:"}, {27, Q::Mass2, "M2,т:"}, {28, Q::Mass3, "M3,т:"}, {29, Q::Mass4, "M4,т:"}}},
      {"HCn", "Нештатные ситуации:",
       {{36, Q::Abnormal1, "НС1:"}, {37, Q::Abnormal2, "НС2:"}, {38, Q::Abnormal3, "НС3:"}, {39, Q::Abnormal4, "НС4:"}}},
      {"W1", "Тепло №1:", {{30, Q::HeatPower1, "W1,Гдж/час:"}, {31, Q::Heat1, "Q1,Гдж:"}, {32, Q::WorkTime1, "В1,час:"}}},
      {"W2", "Тепло №2:", {{33, Q::HeatPower2, "W2,Гдж/час:"}, {34, Q::Heat2, "Q2,Гдж:"}, {35, Q::WorkTime2, "В2,час:"}}},
      {"Tc", "Время сети:", {{42, Q::MainsTime, "Tс,ч:"}}},
      {"D", "Приборное дата и время:",
       {{40, Q::ClockDate, "Дата: 2007-12-31"}, {41, Q::ClockTime, "Время:  12:34:56"}}},
  };
  return pages;
}

}  // namespace talvik
