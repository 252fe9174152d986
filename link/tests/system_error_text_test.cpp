// Our Russian texts for the system's errors, the system's own after them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system_error_text.h"

namespace talvik {
namespace {

// Checks the texts for known error numbers, for one without a text of its own and for no error at
// all. The bracketed part is taken from strerror at run time, so the expectations follow the C
// library's wording.
TEST(SystemErrorText, TheClassesWeMeetInRussianWithTheSystemsTextInBrackets) {
  const struct {
    int err;
    const char* ours;
  } cases[] = {
      {ENOENT, "нет такого файла или каталога"}, {ENODEV, "нет такого устройства"},
      {ENXIO, "нет такого устройства"},          {EACCES, "доступ запрещен"},
      {EPERM, "доступ запрещен"},                {EBUSY, "устройство занято"},
      {EIO, "ошибка ввода-вывода"},              {ECONNREFUSED, "соединение отклонено"},
      {ETIMEDOUT, "время ожидания истекло"},     {ENOSPC, "нет места на диске"},
      {EROFS, "диск только для чтения"},         {EISDIR, "на месте файла каталог"},
      {ENOTTY, "это не последовательный порт"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(SystemErrorText(c.err), std::string(c.ours) + " (" + std::strerror(c.err) + ")");
    // Both overloads must agree, so a caller may pass errno or a generic error_code.
    EXPECT_EQ(SystemErrorText(std::error_code(c.err, std::generic_category())), SystemErrorText(c.err));
  }
}

TEST(SystemErrorText, AnUnknownCodeIsNumberedAndNoCodeIsAnIoError) {
  // EDOM serves as a code without its own text, so its number is shown.
  EXPECT_EQ(SystemErrorText(EDOM), "системная ошибка " + std::to_string(EDOM) + " (" + std::strerror(EDOM) + ")");
  // Zero has no system error to quote, so no brackets follow.
  EXPECT_EQ(SystemErrorText(0), "ошибка ввода-вывода");
  EXPECT_EQ(SystemErrorText(std::error_code()), "ошибка ввода-вывода");
}

}  // namespace
}  // namespace talvik
