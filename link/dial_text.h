#pragma once
// Whether a phone text can go to the modem as its dial line: the dial
// command ATD and a number a modem dials, nothing that would end the line
// early or start another command.
#include <string>

namespace talvik {

inline constexpr char kEmptyPhoneText[] = "Номер телефона не задан: звонить некуда";
inline constexpr char kBadPhoneText[] =
    "Номер телефона «%s» не годится для набора: нужна команда ATD и за ней только цифры, знаки + * # , W P T ; и пробелы, - ( ) .";

// Empty when the text is a dial line; otherwise the Russian reason (UTF-8).
// Only the part that is sent (the first bytes, see SendDialCommand) counts.
std::string DialTextProblem(const std::string& phoneText);

}  // namespace talvik
