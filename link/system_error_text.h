#pragma once
// The system's error codes in our messages: a short Russian text of our own
// for the classes an operator meets, then the system's own text in brackets,
// to search for. UTF-8.
#include <string>
#include <system_error>

namespace talvik {

// "доступ запрещен (Permission denied)"; an unknown code gets "системная
// ошибка N" with the system's text. 0 is "ошибка ввода-вывода": a stream
// that failed without telling why.
std::string SystemErrorText(int errnoValue);
// The same for a std::error_code (std::filesystem, and Win32 codes on Windows).
std::string SystemErrorText(const std::error_code& code);

}  // namespace talvik
