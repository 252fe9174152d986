/*
 * Moves the meter's clock between its packed decimal stamp and the PC. Reading unpacks the stamp
 * into two label texts and hands the raw reading back to the caller; setting packs the PC's time
 * and sends it in one exchange. Failed exchanges come back as a count in the result, while an
 * unusable PC year is thrown.
 */
#include "device_clock.h"

#include "exchange.h"
#include "input_error.h"
#include "text_format.h"

namespace talvik {

namespace {

const std::string kDatePrefix = "Дата:  ";
const std::string kTimePrefix = "Время:  ";

}  // namespace

ClockTexts ClockTextsFor(MeterStamp v, std::uint8_t seconds) {
  // Decimal digits are peeled off from the left: 1104081405 gives year 11, month 4, day 8, 14
  // hours, 5 minutes.
  const auto yy = static_cast<std::uint8_t>(v / 100000000u);
  const std::uint32_t r = v % 100000000u;
  const auto month = static_cast<std::uint8_t>(r / 1000000u);
  const auto day = static_cast<std::uint8_t>((r % 1000000u) / 10000u);
  const auto hour = static_cast<std::uint8_t>((r % 10000u) / 100u);
  const auto minute = static_cast<std::uint8_t>(r % 100u);
  ClockTexts t;
  t.date = kDatePrefix + std::to_string(yy + 2000) + "." + FormatInt2(month) + "." + FormatInt2(day) + " ";
  t.time = kTimePrefix + FormatInt2(hour) + ":" + FormatInt2(minute) + ":" + FormatInt2(seconds);
  return t;
}

ClockReadResult RunClockReadJob(MeterLink& link, JobHost& host) {
  const ClockReading reading = ReadClock(link);
  const ClockTexts texts = ClockTextsFor(reading.stamp, reading.seconds);
  host.ShowQuantity(Quantity::ClockDate, texts.date);
  host.ShowQuantity(Quantity::ClockTime, texts.time);
  return ClockReadResult{{reading.ok ? 0 : 1, 0}, reading};
}

JobResult RunClockSetJob(MeterLink& link, JobHost& host) {
  const PcDateTime now = host.Now();
  // Checked before the subtraction below, because 1999 - 2000 would wrap to a huge unsigned year.
  if (now.year < kFirstStampYear || now.year > kLastStampYear) {
    throw InputError("Год часов ПК " + std::to_string(now.year) + " нельзя передать в прибор: допустимы годы " +
                     std::to_string(kFirstStampYear) + "–" + std::to_string(kLastStampYear));
  }
  // The year 2000 itself goes out as 0, like every other year counted from 2000.
  const auto yy = static_cast<std::uint32_t>(now.year - kFirstStampYear);
  const MeterStamp stamp = MakeMeterStamp(yy, static_cast<std::uint32_t>(now.month), static_cast<std::uint32_t>(now.day),
                                          static_cast<std::uint32_t>(now.hour), static_cast<std::uint32_t>(now.minute));
  // The stamp ends at minutes, so the seconds travel beside it.
  const bool ok = SetClock(link, static_cast<std::uint8_t>(now.second), stamp);
  return JobResult{ok ? 0 : 1, 0};
}

}  // namespace talvik
