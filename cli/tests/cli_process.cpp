#include "cli_process.h"

#include <csignal>
#include <fstream>
#include <sstream>

namespace talvik::cli::testing {

CliProcess::CliProcess(const std::filesystem::path& home, const QStringList& args) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TALVIK_HOME"), QString::fromStdString(home.string()));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  process_.setProcessEnvironment(env);
  // $TALVARC_CLI_BINARY runs another build of the program (an older one, to
  // see a test fail without a mend).
  const QString binary = env.value(QStringLiteral("TALVARC_CLI_BINARY"), QStringLiteral(TALVARC_CLI_BINARY));
  process_.start(binary, args);
  process_.waitForStarted(10000);
}

CliProcess::~CliProcess() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

bool CliProcess::Finish(int deadlineMs) {
  const bool done = process_.waitForFinished(deadlineMs);
  if (!done) {
    process_.kill();
    process_.waitForFinished(5000);
  }
  out_ += process_.readAllStandardOutput().toStdString();
  err_ += process_.readAllStandardError().toStdString();
  exitCode_ = done && process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  return done;
}

void CliProcess::Signal(int signal) { ::kill(static_cast<pid_t>(process_.processId()), signal); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace talvik::cli::testing
