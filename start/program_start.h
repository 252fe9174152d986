#pragma once
// What every window program does before it makes its window: --help and
// --version are answered on stdout without one, and with no display to
// show it on the program says so in one line instead of Qt's abort.
#include <functional>
#include <optional>

namespace talvik {

struct ProgramTexts {
  const char* name;     // as in /usr/bin
  const char* version;
  const char* help;     // UTF-8, Russian, ending in a newline
};

// An exit code when the program is to end before its window, its text
// already printed; nothing when it is to go on. `environment` reads a
// variable (getenv), so that a test can give its own.
std::optional<int> AnswerBeforeWindow(int argc, const char* const* argv, const ProgramTexts& texts,
                                      const std::function<const char*(const char*)>& environment);

}  // namespace talvik
