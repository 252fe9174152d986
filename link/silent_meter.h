#pragma once
// A meter that gives not one byte to the first exchange of a job, in all its
// attempts: a cable, speed or address fault, said at once rather than after
// the whole job has run its exchanges.
#include <functional>

#include "meter_link.h"

namespace talvik {

inline constexpr char kSilentMeterText[] = "Прибор не отвечает: проверьте кабель, скорость и адрес";

// Watches the exchanges of one job at a time; `onSilent` is called when the
// first exchange since BeginJob ended failed with nothing received.
class SilentMeterWatch : public ExchangeWatch {
 public:
  void BeginJob() { first_ = true; }
  void ExchangeEnded(bool ok, bool heardBytes) override;

  std::function<void()> onSilent;

 private:
  bool first_ = false;
};

}  // namespace talvik
