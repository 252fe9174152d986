#pragma once
// A meter that gives not one byte to the first exchange of a job, in all its
// attempts: a cable, speed or address fault, said at once rather than after
// the whole job has run its exchanges. A line that falls silent after the
// job's first good answer is given up after a few exchanges, and a meter
// found slow is told once.
#include <cstdint>
#include <functional>
#include <string>

#include "meter_link.h"

namespace talvik {

inline constexpr char kSilentMeterText[] = "Прибор не отвечает: проверьте кабель, скорость и адрес";
// The line's name (a COM port, a device, TCP host:port) goes in the brackets.
inline constexpr char kLineGoneSilentFormat[] = "Прибор перестал отвечать (%s): задание прервано";
// The lateness in seconds, one decimal, with a comma.
inline constexpr char kSlowMeterFormat[] = "Прибор отвечает медленно (%s с): ожидание ответа увеличено";
// Exchanges in a row without a byte, after a good answer, that end the job.
inline constexpr int kSilentExchangesToGiveUp = 3;

std::string LineGoneSilentText(const std::string& line);
std::string SlowMeterText(std::int32_t latenessMs);

// Watches the exchanges of one job at a time; `onSilent` is called when the
// first exchange since BeginJob ended failed with nothing received;
// `onGoneSilent` when, after a good answer of the job, that many exchanges
// in a row heard nothing (the line is then given up: every later exchange
// fails at once until Start); `onSlow` once per line, when it was found
// slow.
class SilentMeterWatch : public ExchangeWatch {
 public:
  void BeginJob() {
    first_ = true;
    answered_ = false;
    silentRun_ = 0;
  }
  void ExchangeEnded(bool ok, bool heardBytes) override;
  void LineSlow(std::int32_t latenessMs) override;

  std::function<void()> onSilent;
  std::function<void()> onGoneSilent;
  std::function<void(std::int32_t latenessMs)> onSlow;

 private:
  bool first_ = false;
  bool answered_ = false;
  int silentRun_ = 0;
};

}  // namespace talvik
