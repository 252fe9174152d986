#pragma once
// The four report files of one identification: parameters, hourly, daily
// and monthly. Lines are given in UTF-8 and written as code page 1251 bytes
// ending in CR LF.
#include <array>
#include <filesystem>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvik {

enum class ReportFile { Parameters = 0, Hourly = 1, Daily = 2, Monthly = 3 };

// A report file that cannot be created or written. The message (UTF-8)
// names the file and the reason; the window shows it in a message box.
class ReportFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ReportFileError(const std::string& message, std::string reason)
      : std::runtime_error(message), reason_(std::move(reason)) {}
  // Why, without the file's name (for a status line); may be empty.
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

class ReportFileSet {
 public:
  // directory is <root>/arc; the program does not create it.
  explicit ReportFileSet(std::filesystem::path directory);
  ~ReportFileSet();

  // Closes an open set, then opens the four files of the base name in the
  // order parameters, hourly, daily, monthly, and returns the base name
  // they have. Files this program made under the name are appended to (no
  // written report is ever lost); a name another program's file holds (a
  // report or its CSV copy) is passed over for the next free one,
  // base_u2, base_u3, ..., each file created exclusively, so two programs
  // never write into one file. Throws ReportFileError.
  std::string Create(const std::string& baseName);
  // Appends text and CR LF. Throws ReportFileError when the set is not open
  // or the write fails; lines written before stay.
  void WriteLine(ReportFile file, std::string_view text);
  // Throws the ReportFileError that the file's first line would meet: the
  // set is not open, or the file's name is gone and cannot be made again
  // (its folder removed). A report job calls it before its first exchange,
  // so that no reading is spent on a report that cannot be written.
  void RequireWritable(ReportFile file);
  // Puts what a job wrote on the disk; the report jobs call it at their end.
  void Flush(ReportFile file);
  // Closes all four files if the set is open; otherwise does nothing.
  void Close();

  bool IsOpen() const { return open_; }
  // Whether the archive jobs also write the CSV copy beside their reports:
  // the window always does, the command line on --csv.
  void SetCsvCopies(bool on) { csvCopies_ = on; }
  bool CsvCopies() const { return csvCopies_; }
  const std::filesystem::path& Directory() const { return directory_; }
  std::filesystem::path PathOf(ReportFile file) const;

 private:
  void RequireOpen(std::size_t index) const;
  void ReopenIfRemoved(std::size_t index);
  void Abandon(const std::array<std::filesystem::path, 4>& paths, const std::array<bool, 4>& fresh, std::size_t upTo);

  std::filesystem::path directory_;
  std::array<std::filesystem::path, 4> paths_{};
  std::array<std::FILE*, 4> files_{};
  bool open_ = false;
  bool csvCopies_ = true;
};

// A base name taken by another program's files, or by another node of one
// --all-nodes run, gets this and a number: 40123D2027_01_02_19_57_u2.
inline constexpr char kTakenNameSuffix[] = "_u";
inline constexpr int kMaxTakenNames = 99;

// File name endings, in file order.
inline constexpr std::array<const char*, 4> kReportFileEndings{"_par.txt", "_chas.txt", "_sut.txt", "_mes.txt"};

}  // namespace talvik
