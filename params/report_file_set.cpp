#include "report_file_set.h"

#include "cp1251.h"

#include <cerrno>
#include <cstring>

#include "file_ops.h"
#include "system_error_text.h"

namespace talvik {

namespace {

std::string Reason(int err) { return SystemErrorText(err); }

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int err) {
  throw ReportFileError(std::string(what) + " " + path.string() + ": " + Reason(err));
}

constexpr const char* kCannotCreate = "Не удалось создать файл отчета";
constexpr const char* kCannotWrite = "Не удалось записать в файл отчета";
constexpr const char* kRemoved = "Файл отчета удален с диска (удален каталог отчетов?), открыть заново не удалось:";
constexpr const char* kNotOpen = "Файлы отчетов не открыты (нет идентификации прибора после Старт):";

// Append: a second identification within the same minute keeps the reports
// the first one wrote. Unbuffered: every line reaches the file as it is
// written, and a line that fails leaves nothing behind in a buffer, so it can
// be cut off again (see WriteLine). Null with errno set when it cannot open.
std::FILE* OpenForAppend(const std::filesystem::path& path) {
  errno = 0;
  std::FILE* f = std::fopen(path.string().c_str(), "ab");
  if (f != nullptr) std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

}  // namespace

ReportFileSet::ReportFileSet(std::filesystem::path directory) : directory_(std::move(directory)) {}

ReportFileSet::~ReportFileSet() { Close(); }

std::filesystem::path ReportFileSet::PathOf(ReportFile file) const { return paths_[static_cast<std::size_t>(file)]; }

void ReportFileSet::Create(const std::string& baseName) {
  Close();
  for (std::size_t i = 0; i < paths_.size(); ++i) paths_[i] = directory_ / (baseName + kReportFileEndings[i]);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    files_[i] = OpenForAppend(paths_[i]);
    if (files_[i] == nullptr) {
      const int err = errno;
      for (std::size_t j = 0; j < i; ++j) {
        std::fclose(files_[j]);
        files_[j] = nullptr;
      }
      Fail(kCannotCreate, paths_[i], err);
    }
  }
  open_ = true;
}

void ReportFileSet::RequireOpen(std::size_t i) const {
  if (!open_ || files_[i] == nullptr) {
    throw ReportFileError(std::string(kNotOpen) + " " +
                          (paths_[i].empty() ? (directory_ / ("*" + std::string(kReportFileEndings[i]))) : paths_[i]).string());
  }
}

void ReportFileSet::RequireWritable(ReportFile file) {
  const auto i = static_cast<std::size_t>(file);
  RequireOpen(i);
  ReopenIfRemoved(i);
}

void ReportFileSet::WriteLine(ReportFile file, std::string_view text) {
  const auto i = static_cast<std::size_t>(file);
  RequireOpen(i);
  ReopenIfRemoved(i);
  errno = 0;
  std::FILE* f = files_[i];
  const std::int64_t start = EndOffset(f);
  const std::string bytes = Cp1251(text);  // the files are code page 1251
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fwrite("\r\n", 1, 2, f) == 2 &&
                  std::fflush(f) == 0;
  if (!ok) {
    const int err = errno;
    std::clearerr(f);
    // No torn line: the next report must not start glued to half of this one.
    CutTo(f, start);
    Fail(kCannotWrite, paths_[i], err);
  }
}

void ReportFileSet::ReopenIfRemoved(std::size_t i) {
  // Lines written to a file whose name is gone (its directory was removed)
  // would be lost without a word; write to the name again, or say why not.
  if (!NameRemoved(files_[i])) return;
  std::FILE* again = OpenForAppend(paths_[i]);
  if (again == nullptr) Fail(kRemoved, paths_[i], errno);
  std::fclose(files_[i]);
  files_[i] = again;
}

void ReportFileSet::Flush(ReportFile file) {
  const auto i = static_cast<std::size_t>(file);
  if (!open_ || files_[i] == nullptr) return;
  errno = 0;
  if (std::fflush(files_[i]) != 0) Fail(kCannotWrite, paths_[i], errno);
  // The job's lines must outlive a power loss right after it.
  if (const int err = SyncToDisk(files_[i]); err != 0) Fail(kCannotWrite, paths_[i], err);
}

void ReportFileSet::Close() {
  if (!open_) return;
  for (auto& f : files_) {
    if (f != nullptr) {
      std::fclose(f);
      f = nullptr;
    }
  }
  open_ = false;
}

}  // namespace talvik
