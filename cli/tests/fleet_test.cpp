// The pieces of a run over many lines that the command line prints: a
// node's line, and the attention list made from the nodes' results.
#include <gtest/gtest.h>

#include <QJsonArray>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "attention.h"
#include "fleet_progress.h"
#include "port_open_diagnosis.h"

namespace talvik::cli {
namespace {

// Builds node results by hand, with no meter or line behind them, and checks the exact Russian
// text made from them. Read and Clock supply a node that went well and a valid meter clock, and
// each test then spoils the fields it is about. AttentionList turns results and a clock tolerance
// in minutes into items, which AttentionText prints and AttentionRecord puts into JSON, so one
// list of items is checked in both forms. NodeEndLine takes a single result directly. Expected
// strings are compared whole in most places, so a change of wording or rounding shows up here.
TEST(FleetProgressTest, TheLineOfANodeThatEnded) {
  NodeResult r;
  r.node = 12;
  r.name = "Дом 12";
  r.line = "COM3";
  r.attempts = 1;
  r.outcome.jobsDone = 3;
  r.outcome.failures = 2;
  // Exactly halfway between 61.2 and 61.3 and exact in binary, so one-decimal formatting that
  // rounds ties to even gives the 61.2 expected below.
  r.outcome.seconds = 61.25;
  r.outcome.exitCode = kExitSomeFailed;
  EXPECT_EQ(NodeEndLine(r, true), "Узел 12 (Дом 12), COM3: заданий 3, сбоев обмена 2, 61.2 с: сбои обмена; повтор в конце");
  r.attempts = 2;
  r.outcome.failures = 0;
  r.outcome.exitCode = kExitAllRead;
  EXPECT_EQ(NodeEndLine(r, false), "Узел 12 (Дом 12), COM3: заданий 3, сбоев обмена 0, 61.2 с: считан со 2-й попытки");
}

// The start time is what the attention list prints as its "since" (2026-12-21 02:00, seconds
// dropped) for troubles that have no time of their own. Tests for a node that never got through
// replace the whole outcome, so that this serial and the two jobs don't remain in it.
NodeResult Read(int node, const char* name) {
  NodeResult r;
  r.node = node;
  r.name = name;
  r.attempts = 1;
  r.started = PcDateTime{2026, 12, 21, 2, 0, 5};
  r.outcome.serial = "40123";
  r.outcome.jobsDone = 2;
  return r;
}

// The year has two digits, 26 for 2026. Seconds travel beside the packed stamp, not in it, and the
// final true marks the reading as valid; a failed clock read is built by hand with false.
ClockReading Clock(std::uint32_t yy, std::uint32_t mo, std::uint32_t d, std::uint32_t h, std::uint32_t mi,
                   std::uint8_t s) {
  return ClockReading{MakeMeterStamp(yy, mo, d, h, mi), s, true};
}

TEST(AttentionTest, ClockDifferenceIsInMinutesToTheSecondAcrossMidnight) {
  // Meter minus PC, so a meter that is ahead gives a positive number: 02:07:05 less 02:00:05 is
  // 7.0.
  EXPECT_DOUBLE_EQ(summary::ClockDifferenceMinutes(Clock(26, 12, 21, 2, 7, 5), PcDateTime{2026, 12, 21, 2, 0, 5}), 7.0);
  // From 23:58:30 to 00:01:00 the next day is 150 s, and the meter is behind, hence -2.5.
  // Subtracting times of day without the date would be off by a whole day.
  EXPECT_NEAR(summary::ClockDifferenceMinutes(Clock(26, 12, 20, 23, 58, 30), PcDateTime{2026, 12, 21, 0, 1, 0}), -2.5, 1e-6);
}

TEST(AttentionTest, AMessageOfWholeSentencesReadsAsOneClauseOfItsLine) {
  // The refused connection's message: two sentences and the line end the program prints it with.
  NodeResult refused = Read(5, "Дом 5");
  // Drops the serial and jobs that Read filled in; the node's line below therefore shows 0 jobs
  // and 0.0 s.
  refused.outcome = SessionOutcome{};
  refused.outcome.exitCode = kExitCannotOpen;
  refused.outcome.callFailed = true;
  PortOpenDiagnosis why;
  why.failure = PortOpenFailure::kNetwork;
  why.network = NetworkFailure::kRefused;
  why.address = TcpAddress{"192.0.2.15", 4001};
  refused.outcome.message = PortOpenMessage(why);
  refused.line = "TCP 192.0.2.15:4001";
  const std::vector<AttentionItem> items = AttentionList({refused}, 5);
  ASSERT_EQ(items.size(), 1u);
  // The message without its last full stop and line end, so that ", с ..." or "; повтор в конце"
  // can follow it on the same line. The full stop between the two sentences stays.
  const std::string sentences =
      "Не удалось соединиться с 192.0.2.15:4001: соединение отвергнуто. Проверьте адрес и порт преобразователя и "
      "что он в режиме TCP-сервера";
  EXPECT_EQ(AttentionText(items), "Требуют внимания:\n  Узел 5 (Дом 5): " + sentences + ", с 2026-12-21 02:00\n");
  EXPECT_EQ(NodeEndLine(refused, true), "Узел 5 (Дом 5), TCP 192.0.2.15:4001: заданий 0, сбоев обмена 0, 0.0 с: " + sentences +
                                            "; повтор в конце");
  // Too long for its line: the whole first sentence, not a cut one.
  std::vector<AttentionItem> longer = items;
  // Over 300 characters in all, while the two-sentence message above still fits whole. The first
  // sentence also loses its full stop before the date is added.
  longer.front().what = "Первое предложение. " + std::string(300, 'x') + ".";
  EXPECT_EQ(AttentionText(longer), "Требуют внимания:\n  Узел 5 (Дом 5): Первое предложение, с 2026-12-21 02:00\n");
  // --json's strings carry no line end.
  const QJsonArray json = AttentionRecord(items)[QStringLiteral("items")].toArray();
  EXPECT_FALSE(json[0][QStringLiteral("what")].toString().endsWith(QLatin1Char('\n')));
  EXPECT_FALSE(NodeRecord(refused, false, {})[QStringLiteral("message")].toString().endsWith(QLatin1Char('\n')));
}

TEST(AttentionTest, AClockLessThanHalfAMinuteOffAtToleranceZeroIsZeroMinutes) {
  NodeResult r = Read(1, "Котельная 1");
  // -20 s is -0.33 min: over a tolerance of zero, so it is listed, but it rounds to 0 and must
  // print without a minus sign.
  r.outcome.clock = Clock(26, 12, 21, 1, 59, 45);  // 20 s behind
  r.outcome.pcAtClock = PcDateTime{2026, 12, 21, 2, 0, 5};
  const std::vector<AttentionItem> items = AttentionList({r}, 0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].what, "часы прибора расходятся с ПК на 0 мин (прибор 2026-12-21 01:59:45, ПК 2026-12-21 02:00:05)");
  // A meter that is ahead gets an explicit plus sign.
  r.outcome.clock = Clock(26, 12, 21, 2, 2, 5);  // 2 min ahead
  EXPECT_EQ(AttentionList({r}, 0)[0].what,
            "часы прибора расходятся с ПК на +2 мин (прибор 2026-12-21 02:02:05, ПК 2026-12-21 02:00:05)");
}

TEST(AttentionTest, EachKindOfTroubleWithWhatAndSinceWhen) {
  std::vector<NodeResult> results;
  results.push_back(Read(1, "Котельная 1"));  // fine: clock 5 minutes off is within the tolerance
  // Exactly 5.0 minutes ahead with a tolerance of 5: a difference equal to the tolerance is not
  // reported.
  results.back().outcome.clock = Clock(26, 12, 21, 2, 5, 5);
  results.back().outcome.pcAtClock = PcDateTime{2026, 12, 21, 2, 0, 5};

  NodeResult silent = Read(2, "Школа №2");
  silent.outcome = SessionOutcome{};
  silent.outcome.exitCode = kExitCallFailed;
  silent.outcome.message = "звонок не удался: NO CARRIER (нет несущей)";
  silent.outcome.callFailed = true;
  silent.attempts = 2;
  results.push_back(silent);

  NodeResult failed = Read(3, "Дом 3");
  failed.outcome.exitCode = kExitSomeFailed;
  failed.outcome.failures = 4;
  // -6.08 minutes, beyond the tolerance of 5 and printed as -6.
  failed.outcome.clock = Clock(26, 12, 21, 1, 54, 0);  // 6 minutes 5 seconds behind
  failed.outcome.pcAtClock = PcDateTime{2026, 12, 21, 2, 0, 5};
  // Two bits set in the mask give the two names "T1< G1>" in the text, and 3 is the record count.
  // The item's "since" is this entry's own time, 2026-12-20 05:00, not the start of the node's
  // reading.
  failed.seen.abnormal.push_back(AbnormalSeen{CliJobKind::Hourly, (1u << 12) | (1u << 1), {2026, 12, 20, 5, 0, 0}, 3});
  results.push_back(failed);

  NodeResult noClock = Read(4, "Дом 4");  // the clock read failed: told by the failures, not as a difference
  // The false flag keeps this stamp out of the clock comparison, so node 4 adds one item, for its
  // failure, and none for its clock.
  noClock.outcome.clock = ClockReading{0x01010101u, 1, false};
  noClock.outcome.failures = 1;
  noClock.outcome.exitCode = kExitSomeFailed;
  results.push_back(noClock);

  const std::vector<AttentionItem> items = AttentionList(results, 5);
  // Node 1 gives nothing, node 2 one item, node 3 three (failures, clock, abnormal) and node 4
  // one. Items keep the order of the results, and within node 3 the order just given; the indexes
  // below rely on both.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].node, 2);
  EXPECT_EQ(items[0].kind, AttentionKind::NoAnswer);
  EXPECT_EQ(items[0].what, "звонок не удался: NO CARRIER (нет несущей)");
  EXPECT_EQ(items[1].kind, AttentionKind::FailedValues);
  EXPECT_EQ(items[1].what, "сбоев обмена: 4 (значения не считаны)");
  EXPECT_EQ(items[2].kind, AttentionKind::Clock);
  EXPECT_EQ(items[2].what, "часы прибора расходятся с ПК на -6 мин (прибор 2026-12-21 01:54:00, ПК 2026-12-21 02:00:05)");
  EXPECT_EQ(items[3].kind, AttentionKind::Abnormal);
  EXPECT_EQ(items[3].what, "НС в часовом архиве: T1< G1> (записей: 3)");
  EXPECT_EQ(items[4].node, 4);
  EXPECT_EQ(items[4].kind, AttentionKind::FailedValues);

  const std::string text = AttentionText(items);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Требуют внимания:");
  EXPECT_NE(text.find("\n  Узел 2 (Школа №2): звонок не удался: NO CARRIER (нет несущей), с 2026-12-21 02:00\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n  Узел 3 (Дом 3): НС в часовом архиве: T1< G1> (записей: 3), с 2026-12-20 05:00\n"),
            std::string::npos)
      << text;
  // An empty list still prints a line, so a run without trouble says so.
  EXPECT_EQ(AttentionText({}), "Требуют внимания: нет\n");

  const QJsonArray json = AttentionRecord(items)[QStringLiteral("items")].toArray();
  ASSERT_EQ(json.size(), 5);
  EXPECT_EQ(json[0][QStringLiteral("kind")].toString(), QStringLiteral("no-answer"));
  EXPECT_EQ(json[2][QStringLiteral("kind")].toString(), QStringLiteral("clock"));
  EXPECT_EQ(json[3][QStringLiteral("since")].toString(), QStringLiteral("2026-12-20 05:00"));

  // A tolerance of 10 minutes lets node 3's clock pass.
  EXPECT_EQ(AttentionList(results, 10).size(), 4u);
}

// Every node not read to the end is named: stopped by a signal inside its
// jobs, its line gone after the identification, and one a stop left unread.
TEST(AttentionTest, EveryNodeNotReadIsNamed) {
  NodeResult stopped = Read(1, "Котельная 1");
  // 143 is 128 + 15, the usual exit code for SIGTERM.
  stopped.outcome.exitCode = 143;
  stopped.outcome.message = "остановлено сигналом после текущего обмена";
  NodeResult lost = Read(2, "Школа №2");
  lost.outcome.exitCode = kExitCannotOpen;
  lost.outcome.lineLost = true;
  lost.outcome.message = "устройство линии пропало";
  // Nodes 1 and 2 also have results, so the plan must not list them a second time. Node 3 has
  // none: its item is made from the plan alone, and the time given here becomes its "since".
  const std::vector<PlannedNode> planned{{1, "Котельная 1", {}}, {2, "Школа №2", {}}, {3, "Дом 3", {2026, 12, 21, 2, 0, 0}}};
  const std::vector<AttentionItem> items = AttentionList({stopped, lost}, 5, planned);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].node, 1);
  EXPECT_EQ(items[0].kind, AttentionKind::NodeNotRead);
  EXPECT_EQ(items[0].what, "остановлено сигналом после текущего обмена");
  EXPECT_EQ(items[1].node, 2);
  EXPECT_EQ(items[1].what, "устройство линии пропало");
  EXPECT_EQ(items[2].node, 3);
  // The reason is worded by the list itself, since node 3 has no outcome message to quote.
  EXPECT_EQ(AttentionText({items[2]}), "Требуют внимания:\n  Узел 3 (Дом 3): не считан: работа остановлена до его очереди, "
                                       "с 2026-12-21 02:00\n");
  EXPECT_STREQ(summary::AttentionKindName(items[2].kind), "node-not-read");
}

}  // namespace
}  // namespace talvik::cli
