// The end of --all-nodes: the exit code from the nodes' outcomes, and the
// summary's columns lined up by characters, Cyrillic names included.
#include <gtest/gtest.h>

#include <QString>

#include <sstream>

#include "all_nodes.h"

namespace talvik::cli {
namespace {

NodeResult Node(int n, const char* name, int exitCode, int attempts = 1) {
  NodeResult r;
  r.node = n;
  r.name = name;
  r.outcome.exitCode = exitCode;
  r.attempts = attempts;
  if (exitCode == kExitAllRead) {
    r.outcome.serial = "40123";
    r.outcome.jobsDone = 2;
    r.outcome.files = {"40123D2011_04_08_14_05_mes.txt"};
  }
  return r;
}

TEST(AllNodesTest, ExitCodeOfTheRun) {
  struct Case {
    std::vector<int> codes;
    int exit;
  };
  const Case cases[] = {
      {{0, 0, 0}, kExitAllRead},
      {{0, 4, 0}, kExitSomeFailed},  // a call that failed twice
      {{1, 0}, kExitSomeFailed},     // failed exchanges
      {{0, 130}, 130},               // Ctrl-C ended the run
      {{0, 143}, 143},
      {{4, 3}, kExitCannotOpen},     // a report file could not be written
  };
  for (const Case& c : cases) {
    std::vector<NodeResult> results;
    for (std::size_t i = 0; i < c.codes.size(); ++i) results.push_back(Node(int(i) + 1, "n", c.codes[i]));
    EXPECT_EQ(AllNodesExitCode(results), c.exit);
  }
}

TEST(AllNodesTest, SummaryColumnsLineUpByCharacters) {
  std::vector<NodeResult> results{Node(1, "Котельная 1", kExitAllRead), Node(2, "Школа №2", kExitCallFailed, 2),
                                  Node(3, "Dom", kExitAllRead, 2)};
  results[1].outcome.message = "звонок не удался: NO CARRIER (нет несущей)";
  std::istringstream table(SummaryTable(results));
  std::vector<QString> rows;
  for (std::string line; std::getline(table, line);) rows.push_back(QString::fromStdString(line));
  ASSERT_EQ(rows.size(), 4u);
  // Every row's serial column starts where the heading's does.
  const qsizetype serialColumn = rows[0].indexOf(QStringLiteral("Зав.номер"));
  ASSERT_GT(serialColumn, 0);
  EXPECT_EQ(rows[1].indexOf(QStringLiteral("40123")), serialColumn);
  EXPECT_EQ(rows[2].mid(serialColumn, 2), QStringLiteral("- "));
  EXPECT_EQ(rows[3].indexOf(QStringLiteral("40123")), serialColumn);
  EXPECT_TRUE(rows[1].endsWith(QStringLiteral("считан")));
  EXPECT_TRUE(rows[2].endsWith(QStringLiteral("NO CARRIER (нет несущей)")));
  EXPECT_TRUE(rows[3].endsWith(QStringLiteral("считан со 2-й попытки")));
}

}  // namespace
}  // namespace talvik::cli
