// The command line: what is refused as bad usage, what a good one sets,
// and the help, which names every option with an example.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "cli_options.h"

namespace talvik::cli {
namespace {

// Runs argument lists through ParseCliOptions and checks the ParseOutcome that comes back. A good
// line yields options; a refused line, the help and the version yield text in output and an exit
// code instead. The parser is handed this fixed moment rather than the real clock, so relative
// dates such as "yesterday" have one right answer on whatever day the tests run. Tests look at the
// options only after checking that they are there.
const PcDateTime kNow{2011, 4, 8, 14, 5, 7};

// The list is taken by value because the program name has to be put in front, as in argv; the
// cases then hold just what a user types after it.
ParseOutcome Parse(QStringList args) {
  args.prepend(QStringLiteral("talvarc-cli"));
  return ParseCliOptions(args, kNow);
}

TEST(CliOptionsTest, BadUsageEndsWithCodeTwoAndOneReason) {
  // Many rows sit just outside a limit: port and address 256, speed 9601 beside the accepted 9600,
  // shard 0/3 and 4/3 around the range 1 to 3, and 29 February in 2011, which is no leap year.
  // Others combine options that exclude each other or lack --all-nodes. The bare IPv6 row has no
  // brackets, so nothing marks where the address ends and the port begins.
  const std::vector<QStringList> cases{
      {},
      {"--params"},
      {"--port", "1", "--device", "/dev/ttyUSB0"},
      {"--port", "0"},
      {"--port", "256"},
      {"--port", "x"},
      {"--port", "1", "--speed", "9601"},
      {"--port", "1", "--speed", "fast"},
      {"--port", "1", "--address", "256"},
      {"--port", "1", "--address", "-1"},
      {"--port", "1", "--phone", "ATD+790012345678"},  // 16 characters
      {"--port", "1", "--phone", ""},                  // nothing to dial: the modem would echo the frames
      {"--port", "1", "--phone", "ATD1\rAT&F"},        // a second modem command
      {"--port", "1", "--phone", "+79001234567"},      // no dial command
      {"--device", ""},
      {"--port", "1", "--phone", "ATD1", "--node", "1"},
      {"--port", "1", "--node", "1", "--all-nodes"},
      {"--port", "1", "--node", "0"},
      {"--port", "1", "--hourly", "2011-02-29"},
      {"--port", "1", "--hourly", "last-week"},
      {"--port", "1", "--daily", "2011-13"},
      {"--port", "1", "--monthly", "March"},
      {"--port", "1", "--hourly", "1999-12-31"},
      {"--port", "1", "--monthly", "2043-01"},
      {"--port", "1", "--frobnicate"},
      {"--port", "1", "extra"},
      {"--port", "1", "--port", "2"},  // several lines only for --all-nodes
      {"--port", "1", "--port", "1", "--all-nodes"},
      {"--device", "/dev/a", "--device", "/dev/a", "--all-nodes"},
      {"--port", "1", "--shard", "1/3"},
      {"--port", "1", "--parallel", "2"},
      {"--port", "1", "--clock-tolerance", "2"},
      {"--port", "1", "--all-nodes", "--shard", "0/3"},
      {"--port", "1", "--all-nodes", "--shard", "4/3"},
      {"--port", "1", "--all-nodes", "--shard", "3"},
      {"--port", "1", "--all-nodes", "--shard", "1/3/4"},
      {"--port", "1", "--all-nodes", "--parallel", "0"},
      {"--port", "1", "--all-nodes", "--parallel", "65"},
      {"--port", "1", "--all-nodes", "--clock-tolerance", "-1"},
      {"--tcp", "192.0.2.15"},
      {"--tcp", "192.0.2.15:0"},
      {"--tcp", "2001:db8::7:4001"},
      {"--tcp", "192.0.2.15:4001", "--port", "1"},
      {"--tcp", "192.0.2.15:4001", "--device", "/dev/ttyUSB0"},
      {"--tcp", "192.0.2.15:4001", "--phone", "ATD1"},
      {"--tcp", "192.0.2.15:4001", "--node", "1"},
      {"--tcp", "192.0.2.15:4001", "--all-nodes"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    const ParseOutcome o = Parse(args);
    EXPECT_FALSE(o.options.has_value());
    EXPECT_EQ(o.exitCode, kExitUsage);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test: a
    // prefix found later in the text gives npos and fails.
    EXPECT_EQ(o.output.rfind("talvarc-cli: ", 0), 0u) << o.output;
  }
}

TEST(CliOptionsTest, AnOptionOfOneValueGivenTwiceIsBadUsageNamingIt) {
  // Equal values are refused as well: --db with /srv/a.sqlite twice is still a repeat. The reasons
  // are matched as beginnings, so the message may go on after them.
  const std::pair<QStringList, const char*> cases[] = {
      {{"--tcp", "192.0.2.15:4001", "--tcp", "192.0.2.16:4001"}, "--tcp задан дважды"},
      {{"--port", "1", "--db", "/srv/a.sqlite", "--db", "/srv/b.sqlite"}, "--db задан дважды"},
      {{"--port", "1", "--db", "/srv/a.sqlite", "--db", "/srv/a.sqlite"}, "--db задан дважды"},
      {{"--port", "1", "--hourly", "2011-02-01", "--hourly", "2011-02-02"}, "--hourly задан дважды"},
  };
  for (const auto& [args, reason] : cases) {
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    const ParseOutcome o = Parse(args);
    EXPECT_FALSE(o.options.has_value());
    EXPECT_EQ(o.exitCode, kExitUsage);
    EXPECT_EQ(o.output.rfind(std::string("talvarc-cli: ") + reason, 0), 0u) << o.output;
  }
}

TEST(CliOptionsTest, AGoodLineSetsEveryField) {
  const ParseOutcome o = Parse({"--port", "3", "--speed", "9600", "--address", "7", "--phone", "ATD+79001234567",
                                "--params", "--current", "--hourly", "yesterday", "--daily", "last-month",
                                "--monthly", "2011-03", "--set-clock", "--out", "/tmp/x", "--json", "--quiet",
                                "--patient"});
  // ASSERT rather than EXPECT: the optional is dereferenced on the next line, which is undefined
  // when it is empty. On failure the parser's own message is printed.
  ASSERT_TRUE(o.options.has_value()) << o.output;
  const CliOptions& c = *o.options;
  EXPECT_EQ(c.port, 3);
  EXPECT_EQ(c.baud, 9600u);
  EXPECT_EQ(c.address, 7);
  EXPECT_EQ(c.phone, "ATD+79001234567");
  EXPECT_TRUE(c.jobs.params && c.jobs.current && c.jobs.setClock);
  ASSERT_TRUE(c.jobs.hourly && c.jobs.daily && c.jobs.monthly);
  // Relative dates count from kNow, 8 April 2011: yesterday is the 7th, and last-month is March,
  // month 3.
  EXPECT_EQ(c.jobs.hourly->day, 7);
  EXPECT_EQ(c.jobs.daily->month, 3);
  EXPECT_EQ(c.jobs.monthly->year, 2011);
  EXPECT_EQ(c.out, "/tmp/x");
  EXPECT_TRUE(c.json && c.quiet && c.patient);
}

TEST(CliOptionsTest, AllNodesTakesEveryLineGivenAndItsOwnSettings) {
  const ParseOutcome o = Parse({"--port", "2", "--port", "5", "--port", "3", "--all-nodes", "--parallel", "2",
                                "--shard", "2/3", "--clock-tolerance", "10"});
  ASSERT_TRUE(o.options.has_value()) << o.output;
  const CliOptions& c = *o.options;
  // Lines keep the order of the command line, 2, 5, 3, and are not sorted. The first of them is
  // also put in the single port field, hence 2 below.
  EXPECT_EQ(c.lines, (std::vector<CliLine>{{2, ""}, {5, ""}, {3, ""}}));
  EXPECT_EQ(c.port, 2);
  EXPECT_EQ(c.parallel, 2);
  EXPECT_EQ(c.shard.index, 2);
  EXPECT_EQ(c.shard.count, 3);
  EXPECT_EQ(c.clockToleranceMin, 10);

  const ParseOutcome d = Parse({"--device", "/dev/ttyUSB0", "--device", "/dev/ttyUSB1", "--all-nodes"});
  ASSERT_TRUE(d.options.has_value()) << d.output;
  // A line given by device has port 0, just as a line given by port has an empty device.
  EXPECT_EQ(d.options->lines, (std::vector<CliLine>{{0, "/dev/ttyUSB0"}, {0, "/dev/ttyUSB1"}}));
  EXPECT_EQ(d.options->device, "/dev/ttyUSB0");
  // This second line gives none of the three settings, so the values here and below are the
  // defaults: 8 in parallel, one shard, 5 minutes of tolerance.
  EXPECT_EQ(d.options->parallel, 8);
  EXPECT_EQ(d.options->shard.count, 1);
  EXPECT_EQ(d.options->clockToleranceMin, 5);
}

TEST(CliOptionsTest, ATcpLineOrANodeFromTheDirectoryNeedsNoPort) {
  const ParseOutcome tcp = Parse({"--tcp", "[2001:db8::7]:4001", "--current"});
  ASSERT_TRUE(tcp.options.has_value()) << tcp.output;
  // The brackets only separate the address from the port and are not kept: "[2001:db8::7]:4001"
  // becomes the host "2001:db8::7" and the port 4001.
  EXPECT_EQ(tcp.options->tcp, (TcpAddress{"2001:db8::7", 4001}));
  EXPECT_EQ(tcp.options->port, 0);
  // Neither list names a port, a device or a TCP address. Parsing accepts both and leaves tcp
  // empty instead of looking for an address itself.
  for (const QStringList& args : {QStringList{"--node", "2"}, QStringList{"--all-nodes"}}) {
    const ParseOutcome o = Parse(args);
    ASSERT_TRUE(o.options.has_value()) << o.output;
    EXPECT_FALSE(o.options->tcp.has_value());
  }
}

TEST(CliOptionsTest, DefaultsAreTheWindowsSpeedAndAddressZero) {
  const ParseOutcome o = Parse({"--device", "/dev/pts/9"});
  ASSERT_TRUE(o.options.has_value());
  EXPECT_EQ(o.options->baud, 115200u);
  EXPECT_EQ(o.options->address, 0);
  EXPECT_EQ(o.options->device, "/dev/pts/9");
  EXPECT_FALSE(o.options->jobs.params || o.options->jobs.hourly);
  EXPECT_FALSE(o.options->patient);  // a silent meter ends the run after its first request
}

TEST(CliOptionsTest, HelpNamesEveryOptionWithAnExampleAndTheExitCodes) {
  const ParseOutcome o = Parse({"--help"});
  // Help is no error, yet it carries no options, so a caller has to test options and not the exit
  // code to know whether to go on.
  EXPECT_FALSE(o.options.has_value());
  EXPECT_EQ(o.exitCode, 0);
  const QString help = QString::fromStdString(o.output);
  // This list is kept by hand: a new option is checked for an example only once it is added here.
  const QStringList options{"--port", "--device", "--speed", "--address", "--phone", "--node", "--all-nodes",
                            "--parallel", "--shard", "--clock-tolerance", "--params", "--current", "--hourly", "--daily", "--monthly", "--set-clock",
                            "--out", "--json", "--quiet", "--patient", "--help", "--version"};
  for (const QString& option : options) {
    SCOPED_TRACE(option.toStdString());
    // An entry starts on a new line after two spaces, perhaps with a short form such as "-h, "
    // first. The space or newline required after the name stops a longer option with the same
    // beginning from matching.
    const qsizetype at = help.indexOf(QRegularExpression(QStringLiteral("\n  (-[a-z], )?") + option + QStringLiteral("[ \n]")));
    ASSERT_GE(at, 0);
    const qsizetype example = help.indexOf(QStringLiteral("Пример: talvarc-cli"), at);
    // The search starts at at + 1 because the entry's own start can match this pattern too. An
    // example found past the next entry belongs to another option and does not count; for the last
    // entry next is -1 and there is no such limit.
    const qsizetype next = help.indexOf(QStringLiteral("\n  -"), at + 1);
    EXPECT_TRUE(example > at && (next < 0 || example < next));
  }
  // The space after the number matters: without it "\n  1" would also be found in the line for
  // 130.
  for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  4 ", "\n  5 ", "\n  130 "})
    EXPECT_TRUE(help.contains(QString::fromLatin1(code))) << code;
  EXPECT_EQ(Parse({"-h"}).output, o.output);
}

TEST(CliOptionsTest, VersionIsTheProjectsOwn) {
  const ParseOutcome o = Parse({"--version"});
  EXPECT_EQ(o.exitCode, 0);
  // Adjacent string literals are joined at compile time, so TALVIK_VERSION has to be a macro that
  // expands to a string literal.
  EXPECT_EQ(o.output, "talvarc-cli " TALVIK_VERSION "\n");
}

}  // namespace
}  // namespace talvik::cli
