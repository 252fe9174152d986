#include "report_file_set.h"

#include "cp1251.h"

#include <cerrno>
#include <cstring>

#include "file_ops.h"
#include "own_files.h"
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
constexpr const char* kAllTaken = "Все имена файлов отчетов этой минуты заняты другими программами:";
constexpr const char* kNotOpen = "Файлы отчетов не открыты (нет идентификации прибора после Старт):";

}  // namespace

ReportFileSet::ReportFileSet(std::filesystem::path directory) : directory_(std::move(directory)) {}

ReportFileSet::~ReportFileSet() { Close(); }

std::filesystem::path ReportFileSet::PathOf(ReportFile file) const { return paths_[static_cast<std::size_t>(file)]; }

std::string ReportFileSet::Create(const std::string& baseName) {
  Close();
  for (int k = 1; k <= kMaxTakenNames; ++k) {
    const std::string name = k == 1 ? baseName : baseName + kTakenNameSuffix + std::to_string(k);
    std::array<std::filesystem::path, 4> paths;
    for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = directory_ / (name + kReportFileEndings[i]);
    // The CSV copies take the report's name: theirs must be free as well.
    bool free = true;
    for (std::size_t i = 1; i < paths.size(); ++i)
      free = free && OwnOrFree(std::filesystem::path(paths[i]).replace_extension(".csv"));
    if (!free) continue;
    std::array<bool, 4> fresh{};
    bool taken = false;
    for (std::size_t i = 0; i < files_.size() && !taken; ++i) {
      fresh[i] = !IsOwnFile(paths[i]);
      files_[i] = OpenOwnFile(paths[i], taken);
      if (files_[i] != nullptr || taken) continue;
      const int err = errno;
      Abandon(paths, fresh, i);
      Fail(kCannotCreate, paths[i], err);
    }
    if (taken) {
      // Another program writes under this name: none of its files is ours.
      Abandon(paths, fresh, files_.size());
      continue;
    }
    paths_ = paths;
    open_ = true;
    return name;
  }
  throw ReportFileError(std::string(kAllTaken) + " " + (directory_ / (baseName + "*")).string());
}

void ReportFileSet::Abandon(const std::array<std::filesystem::path, 4>& paths, const std::array<bool, 4>& fresh,
                            std::size_t upTo) {
  for (std::size_t j = 0; j < files_.size(); ++j) {
    if (files_[j] != nullptr) std::fclose(files_[j]);
    files_[j] = nullptr;
    if (j < upTo && fresh[j] && IsOwnFile(paths[j])) {
      // Made empty a moment ago by this attempt: no trace is left.
      std::error_code ec;
      std::filesystem::remove(paths[j], ec);
      ForgetOwnFile(paths[j]);
    }
  }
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
  bool taken = false;
  std::FILE* again = OpenOwnFile(paths_[i], taken);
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
