// Help, version and the missing display, before any window; and the two
// window programs themselves started with no display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "program_start.h"

namespace talvik {
namespace {

std::map<std::string, std::string> gEnvironment;
// Behaves like getenv: null for a missing name, a pointer to an empty string for an empty value.
// The pointer belongs to the map entry and lasts until gEnvironment is next replaced.
const char* Environment(const char* name) {
  const auto it = gEnvironment.find(name);
  return it == gEnvironment.end() ? nullptr : it->second.c_str();
}

const ProgramTexts kTexts{"talvarc", "2.1.0", "Использование: talvarc\n"};

// Puts the program name at index 0, where the search for options does not look. The array has no
// closing null, so its size must be passed as argc.
std::optional<int> Answer(std::initializer_list<const char*> args) {
  std::vector<const char*> argv{"talvarc"};
  argv.insert(argv.end(), args.begin(), args.end());
  return AnswerBeforeWindow(static_cast<int>(argv.size()), argv.data(), kTexts, Environment);
}

TEST(ProgramStartTest, WhenTheWindowMayOpen) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::initializer_list<const char*> args;
    std::optional<int> exit;
  };
  // The help and version rows have an empty environment on purpose: they give 0 only if the
  // arguments are looked at before the display. An empty DISPLAY must give 1, like a missing one.
  const Case cases[] = {
      {{{"DISPLAY", ":0"}}, {}, std::nullopt},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, std::nullopt},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, std::nullopt},
      {{}, {}, 1},
      {{{"DISPLAY", ""}}, {}, 1},
      {{}, {"--help"}, 0},
      {{}, {"-h"}, 0},
      {{}, {"--version"}, 0},
      {{{"DISPLAY", ":0"}}, {"-platform", "xcb"}, std::nullopt},  // Qt's own options pass
  };
  for (const Case& c : cases) {
    gEnvironment = c.environment;
    EXPECT_EQ(Answer(c.args), c.exit);
  }
}

// The built programs, with no display in their environment.
struct ProgramRun {
  // Stays -1 when the command could not be started or was ended by a signal.
  int exit;
  std::string out;
};
ProgramRun RunProgram(const std::string& command) {
  ProgramRun r{-1, {}};
  // The complaint about the display goes to stderr, so stderr is joined to the stream that is
  // read.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) r.out += buffer;
  const int status = pclose(p);
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(ProgramStartTest, WindowProgramsWithoutADisplayAnswerInOneLine) {
  for (const char* program : {TALVARC_BINARY, MODEMPREP_BINARY}) {
    SCOPED_TRACE(program);
    // Removes the three variables that HasDisplay reads, whatever the test itself runs under. A
    // program that opens a window and waits is ended after 20 seconds, and timeout's own exit code
    // then fails the check.
    const std::string bare = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 ") + program;
    const ProgramRun none = RunProgram(bare);
    EXPECT_EQ(none.exit, 1);
    EXPECT_NE(none.out.find("нет дисплея"), std::string::npos) << none.out;
    EXPECT_EQ(none.out.find('\n'), none.out.size() - 1) << none.out;  // one line

    const ProgramRun help = RunProgram(bare + " --help");
    EXPECT_EQ(help.exit, 0);
    EXPECT_NE(help.out.find("Использование: "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Пример: "), std::string::npos) << help.out;

    const ProgramRun version = RunProgram(bare + " --version");
    EXPECT_EQ(version.exit, 0);
    // The blank before and the newline after pin the whole version, so a longer number that merely
    // contains it does not pass.
    EXPECT_NE(version.out.find(" " TALVIK_VERSION "\n"), std::string::npos) << version.out;
  }
}

}  // namespace
}  // namespace talvik
