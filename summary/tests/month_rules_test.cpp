// The month's rules as the attention list gives them, each with its days,
// from a February worked out by hand; the two meters under one serial; the
// monthly record against the integrators.
#include <gtest/gtest.h>

#include "month_rules.h"

namespace talvik::summary {
namespace {

ArchiveRecord Day() {
  ArchiveRecord r;
  r.items[4] = 0.5;  // W1
  r.items[6] = 0.25;  // W2
  r.items[5] = r.items[7] = r.items[8] = 240000;  // B1, B2, Tc: 24 h
  r.ok.fill(true);
  r.wordOk = true;
  return r;
}

IntegratorSnapshot Snapshot(double b1) {
  IntegratorSnapshot s;
  s.items = {0, 0, 0, 0, 0, b1, 0, b1, b1};
  s.ok.fill(true);
  return s;
}

MeterMonth February() {
  MeterMonth m;
  m.node = "Котельная 1";
  m.serial = "40123";
  m.identified = true;
  m.unit.text = "Гкал";
  m.period = CalendarPeriod(2011, 2);
  m.days.assign(28, Day());
  m.start = Snapshot(0);
  m.end = Snapshot(6720000);  // 672 h
  m.lastCleanJob = "2011-03-01 02:10:00";
  return m;
}

RuleSettings Settings() {
  RuleSettings s;
  s.now = {2011, 3, 5, 9, 0, 0};
  return s;
}

TEST(MonthRulesTest, EachRuleWithItsDays) {
  MeterMonth m = February();
  for (int d = 19; d <= 28; ++d) m.days[static_cast<std::size_t>(d - 1)].reset();
  for (int d : {5, 6, 7, 12}) m.days[static_cast<std::size_t>(d - 1)]->items[8] = 230000;  // mains off 1 h
  m.days[8]->items[4] = 0;      // 9th: system 1 worked 24 h, no heat
  m.days[2]->word = 4096;       // 3rd: T1 below range
  m.formatChanges.push_back({"2011-02-14 10:00:00", "параметр 20: 50 → 5000"});
  m.clocks.push_back({ClockReading{1102151000u, 0, true}, PcDateTime{2011, 2, 15, 10, 0, 0}});   // on time
  m.clocks.push_back({ClockReading{1102161012u, 0, true}, PcDateTime{2011, 2, 16, 10, 0, 0}});   // 12 min ahead
  m.lastCleanJob = "2011-02-20 08:00:00";  // 8 days and 16 h before the month's end
  EXPECT_EQ(AttentionText(MonthAttention({m}, CounterDivisor{}, Settings())),
            "Требуют внимания:\n"
            "  Прибор 40123 (Котельная 1): формат прибора изменился 14.02.2011: параметр 20: 50 → 5000, с 2011-02-14 10:00\n"
            "  Прибор 40123 (Котельная 1): нет суточных данных за 10 дн.: 19.02–28.02, с 2011-02-19 00:00\n"
            "  Прибор 40123 (Котельная 1): не считывался более 3 дн.: последнее чтение без сбоев 2011-02-20 08:00, с "
            "2011-02-20 08:00\n"
            "  Прибор 40123 (Котельная 1): часы прибора расходятся с ПК на +12 мин (прибор 2011-02-16 10:12:00, ПК "
            "2011-02-16 10:00:00), с 2011-02-16 10:00\n"
            "  Прибор 40123 (Котельная 1): сеть отключалась (Тс меньше 24 ч): 4 дн.: 05.02–07.02, 12.02, с 2011-02-05 00:00\n"
            "  Прибор 40123 (Котельная 1): нет потребления тепла при наработке В1 или В2: 1 дн.: 09.02, с 2011-02-09 00:00\n"
            "  Прибор 40123 (Котельная 1): НС в суточном архиве: T1< (записей: 1): 03.02, с 2011-02-03 00:00\n");

  // A clean month needs nothing.
  EXPECT_TRUE(MonthAttention({February()}, CounterDivisor{}, Settings()).empty());
}

TEST(MonthRulesTest, TheClockAfterTheMonthOnlyWhenNoneInsideAndNotReadCountsToNowInsideTheMonth) {
  MeterMonth m = February();
  m.clockAfter = ClockSeen{ClockReading{1103050850u, 0, true}, PcDateTime{2011, 3, 5, 9, 0, 0}};  // 10 min behind
  RuleSettings s = Settings();
  s.now = {2011, 2, 10, 12, 0, 0};  // made on the 10th, read last on the 6th
  m.lastCleanJob = "2011-02-06 11:00:00";
  EXPECT_EQ(AttentionText(MonthAttention({m}, CounterDivisor{}, s)),
            "Требуют внимания:\n"
            "  Прибор 40123 (Котельная 1): не считывался более 3 дн.: последнее чтение без сбоев 2011-02-06 11:00, с "
            "2011-02-06 11:00\n"
            "  Прибор 40123 (Котельная 1): часы прибора расходятся с ПК на -10 мин (прибор 2011-03-05 08:50:00, ПК "
            "2011-03-05 09:00:00) (после периода), с 2011-03-05 09:00\n");
  // A good clock read inside the month wins over the one after it.
  m.clocks.push_back({ClockReading{1102151000u, 0, true}, PcDateTime{2011, 2, 15, 10, 0, 0}});
  m.lastCleanJob = "2011-02-09 11:00:00";
  EXPECT_TRUE(MonthAttention({m}, CounterDivisor{}, s).empty());
}

TEST(MonthRulesTest, TwoMetersUnderOneSerialAreNamedOnce) {
  MeterMonth a = February(), b = February(), c = February();
  a.serial = b.serial = "0";
  a.node = "Дом 1";
  b.node = "Дом 2";
  const std::vector<AttentionItem> items = MonthAttention({a, c, b}, CounterDivisor{}, Settings());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, AttentionKind::SerialClash);
  EXPECT_EQ(items[0].what, "два прибора с номером 0: узлы Дом 1, Дом 2");
  EXPECT_STREQ(AttentionKindName(items[0].kind), "serial-clash");
}

// B1 grew 672 h by the integrators; the monthly record says 670 h. B2 and Tc
// agree, Tc within the 0.01 h the hours print.
TEST(MonthRulesTest, TheMonthlyRecordAgainstTheIntegrators) {
  MeterMonth m = February();
  ArchiveRecord monthly = Day();
  monthly.items[5] = 6700000;
  monthly.items[7] = 6720000;
  monthly.items[8] = 6720050;
  m.monthly = monthly;
  const std::vector<AttentionItem> items = MonthAttention({m}, CounterDivisor{}, Settings());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].what, "месячная запись на 28.02.2011 расходится с интеграторами: В1 670,00 ч (по интеграторам 672,00 ч)");
  m.monthly->items[5] = 6720000;
  EXPECT_TRUE(MonthAttention({m}, CounterDivisor{}, Settings()).empty());
}

// Identified only after the month (its archive read later): figures by that
// identification, and the list says so; none at all: the row says so.
TEST(MonthRulesTest, AnIdentificationOnlyAfterTheMonthIsSaid) {
  MeterMonth m = February();
  m.identifiedAfter = "2011-03-01 02:05:00";
  std::vector<AttentionItem> items = MonthAttention({m}, CounterDivisor{}, Settings());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].what, "исправная идентификация только после периода: 01.03.2011 (единицы и знаки по ней)");
  m.identified = false;
  m.identifiedAfter.clear();
  items = MonthAttention({m}, CounterDivisor{}, Settings());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].what, "нет исправной идентификации");
  EXPECT_EQ(items[0].kind, AttentionKind::NoIdentification);
}

TEST(MonthRulesTest, EveryRuleHasAName) {
  for (const MonthRule& rule : MonthRules()) EXPECT_STRNE(AttentionKindName(rule.kind), "");
}

}  // namespace
}  // namespace talvik::summary
