#pragma once
// Test helpers: a raw pseudo-terminal whose master side the test plays as the
// modem, and a private program root whose comN links point at such lines.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace modemprep::testing {

class PtyLine {
 public:
  PtyLine() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    // Raw before the program opens it: a fresh line echoes and turns CR into LF.
    termios mode{};
    tcgetattr(slave_, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = ttyname(slave_);
  }
  ~PtyLine() {
    close(master_);
    close(slave_);
  }
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  const std::string& SlavePath() const { return path_; }

  // The modem's side: bytes towards the program.
  void Write(std::string_view bytes) const {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("pty write failed");
  }

  // What the program sent: up to `count` bytes, waiting at most `limit`; the
  // event loop keeps turning meanwhile.
  std::string Read(std::size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 10) > 0 && (fd.revents & POLLIN)) {
        char buffer[256];
        const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      }
      QCoreApplication::processEvents();
    }
    return got;
  }

  // Everything the program sent within `window`.
  std::string ReadAll(std::chrono::milliseconds window = std::chrono::milliseconds(150)) const {
    return Read(static_cast<std::size_t>(-1), window);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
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
