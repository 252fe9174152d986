/*
 * Turns an error code into a short Russian text with the system's own wording behind it. An errno
 * value is wrapped as a std::error_code, so both overloads share one lookup. That lookup reduces
 * the code to a portable condition, walks a fixed table and falls back to the bare number when no
 * row matches.
 */
#include "system_error_text.h"

#include <array>

namespace talvik {

namespace {

struct ErrorClass {
  std::errc code;
  const char* text;
};

// Texts several error classes share.
constexpr const char kNoDevice[] = "нет такого устройства";
constexpr const char kDenied[] = "доступ запрещен";
constexpr const char kBusy[] = "устройство занято";
constexpr const char kIoError[] = "ошибка ввода-вывода";
constexpr const char kTooManyFiles[] = "открыто слишком много файлов";

// Searched from the top, first match wins. The array size is written out, so a new row needs the
// count raised too.
constexpr std::array<ErrorClass, 26> kClasses{{
    {std::errc::no_such_file_or_directory, "нет такого файла или каталога"},
    {std::errc::no_such_device, kNoDevice},
    {std::errc::no_such_device_or_address, kNoDevice},
    {std::errc::permission_denied, kDenied},
    {std::errc::operation_not_permitted, kDenied},
    {std::errc::device_or_resource_busy, kBusy},
    {std::errc::resource_unavailable_try_again, kBusy},
    {std::errc::io_error, kIoError},
    {std::errc::connection_refused, "соединение отклонено"},
    {std::errc::timed_out, "время ожидания истекло"},
    {std::errc::connection_reset, "соединение сброшено"},
    {std::errc::broken_pipe, "соединение разорвано"},
    {std::errc::network_unreachable, "сеть недоступна"},
    {std::errc::host_unreachable, "узел сети недоступен"},
    {std::errc::read_only_file_system, "диск только для чтения"},
    {std::errc::no_space_on_device, "нет места на диске"},
    {std::errc::file_too_large, "файл слишком велик"},
    {std::errc::is_a_directory, "на месте файла каталог"},
    {std::errc::not_a_directory, "часть пути не каталог"},
    {std::errc::file_exists, "файл уже есть"},
    {std::errc::filename_too_long, "слишком длинное имя"},
    {std::errc::too_many_files_open, kTooManyFiles},
    {std::errc::too_many_files_open_in_system, kTooManyFiles},
    {std::errc::inappropriate_io_control_operation, "это не последовательный порт"},
    {std::errc::invalid_argument, "недопустимый параметр"},
    {std::errc::not_enough_memory, "не хватает памяти"},
}};

// The number is appended directly, hence the trailing space.
const char kOther[] = "системная ошибка ";

std::string WithSystemText(const std::string& ours, const std::string& system) {
  return system.empty() ? ours : ours + " (" + system + ")";
}

}  // namespace

std::string SystemErrorText(int errnoValue) {
  // Zero returns before any system text is added, since that text would describe success.
  if (errnoValue == 0) return kIoError;
  return SystemErrorText(std::error_code(errnoValue, std::generic_category()));
}

std::string SystemErrorText(const std::error_code& code) {
  if (!code) return kIoError;
  // Platform codes, such as Win32 ones, compare with std::errc only after this mapping; a code
  // without a portable equivalent keeps its own category and matches no row.
  const std::error_condition condition = code.default_error_condition();
  for (const ErrorClass& c : kClasses) {
    if (condition == std::make_error_condition(c.code)) return WithSystemText(c.text, code.message());
  }
  // Shows the original code's number, not the mapped condition's, so it can be looked up on that
  // platform.
  return WithSystemText(kOther + std::to_string(code.value()), code.message());
}

}  // namespace talvik
