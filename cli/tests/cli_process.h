#pragma once
// Runs the built talvarc-cli for a test: arguments, a $TALVIK_HOME, the C
// locale; the output kept; always ended (killed at its deadline) and reaped.
#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <string>

namespace talvik::cli::testing {

class CliProcess {
 public:
  CliProcess(const std::filesystem::path& home, const QStringList& args);
  ~CliProcess();
  // Waits at most deadlineMs; on the deadline kills it and returns false.
  bool Finish(int deadlineMs);
  void Signal(int signal);
  int ExitCode() const { return exitCode_; }
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

 private:
  QProcess process_;
  int exitCode_ = -1;
  std::string out_, err_;
};

// A report or CSV file as its bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace talvik::cli::testing
