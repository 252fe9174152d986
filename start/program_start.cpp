/*
 * Answers --help and --version on standard output before a window is made, and ends with exit code
 * 1 when there is no display to open one on. The arguments are searched first, so help and version
 * work without a display. An empty result tells the caller to go on.
 */
#include "program_start.h"

#include <cstdio>
#include <string_view>

namespace talvik {

namespace {

constexpr int kNoDisplayExit = 1;
const char kNoDisplay[] =
    "%s: нет дисплея (не заданы DISPLAY и WAYLAND_DISPLAY), окно открыть негде; "
    "для чтения прибора без окна есть talvarc-cli\n";

// A variable that exists but is empty counts as not set.
bool Set(const char* value) { return value != nullptr && *value != '\0'; }

// A display to show the window on: X11, Wayland, or a platform named
// outright (offscreen, vnc, ...). Windows and macOS always have their own.
bool HasDisplay(const std::function<const char*(const char*)>& environment) {
#if defined(_WIN32) || defined(__APPLE__)
  (void)environment;
  return true;
#else
  return Set(environment("DISPLAY")) || Set(environment("WAYLAND_DISPLAY")) || Set(environment("QT_QPA_PLATFORM"));
#endif
}

}  // namespace

std::optional<int> AnswerBeforeWindow(int argc, const char* const* argv, const ProgramTexts& texts,
                                      const std::function<const char*(const char*)>& environment) {
  // The first match wins; other arguments are passed over, so Qt's own options stay untouched.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(texts.help, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", texts.name, texts.version);
      return 0;
    }
  }
  if (!HasDisplay(environment)) {
    std::fprintf(stderr, kNoDisplay, texts.name);
    return kNoDisplayExit;
  }
  return std::nullopt;
}

}  // namespace talvik
