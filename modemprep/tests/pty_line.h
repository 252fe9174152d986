#pragma once
// Test helpers: the pseudo-terminal whose master side the test plays as the
// modem, and a private program root whose comN links point at such lines.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pty_pair.h"

namespace modemprep::testing {

// The modem's line: reads turn the event loop while they wait, so the
// program's timers and serial notifications keep running.
class PtyLine : public talvik::testing::PtyPair {
 public:
  using PtyPair::Write;

  // What the program sent: up to `count` bytes, waiting at most `limit`.
  std::string Read(std::size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) const {
    const std::vector<std::uint8_t> got =
        PtyPair::Read(count, static_cast<int>(limit.count()), [] { QCoreApplication::processEvents(); });
    return std::string(got.begin(), got.end());
  }

  // Everything the program sent within `window`.
  std::string ReadAll(std::chrono::milliseconds window = std::chrono::milliseconds(150)) const {
    return Read(static_cast<std::size_t>(-1), window);
  }
};

// Turns the event loop until `done` holds or `limit` passes; says which.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QTest::qWait(5);
  }
  return true;
}

// $TALVIK_HOME pointed at a fresh directory for the life of the object.
class ProgramRoot {
 public:
  ProgramRoot() : old_(qgetenv("TALVIK_HOME")), hadOld_(qEnvironmentVariableIsSet("TALVIK_HOME")) {
    qputenv("TALVIK_HOME", dir_.path().toLocal8Bit());
  }
  ~ProgramRoot() {
    if (hadOld_) qputenv("TALVIK_HOME", old_);
    else qunsetenv("TALVIK_HOME");
  }
  void LinkPort(int port, const std::string& device) const {
    const std::filesystem::path link = std::filesystem::path(dir_.path().toStdString()) / ("com" + std::to_string(port));
    std::filesystem::remove(link);
    std::filesystem::create_symlink(device, link);
  }

 private:
  QTemporaryDir dir_;
  QByteArray old_;
  bool hadOld_;
};

}  // namespace modemprep::testing
