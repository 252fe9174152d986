#pragma once
// A GSM modem in front of the meter: AT commands, a dialled CSD call,
// the "+++" escape with its guard time, hang-up.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace metersim {

struct ModemOptions {
  std::int64_t connectDelayMs = 2000;
  std::int64_t guardMs = 1000;
  bool noCarrier = false;          // a dial ends in NO CARRIER instead of CONNECT
  std::vector<std::string> noCarrierNumbers;  // dials of these numbers (blanks dropped) end so
  std::int64_t hangupAfterMs = 0;  // the far end drops the call this long after CONNECT (0: never)
};

class SimModem {
 public:
  struct Hooks {
    std::function<void(const std::string&)> toLine;  // bytes to the computer side
    std::function<void(const std::string&)> log;     // one transcript line
    std::function<void(const std::uint8_t*, std::size_t, std::int64_t)> toMeter;
  };

  SimModem(ModemOptions options, Hooks hooks);

  void Feed(const std::uint8_t* data, std::size_t n, std::int64_t nowMs);
  std::optional<std::int64_t> NextDeadline() const;
  void OnTime(std::int64_t nowMs);
  bool InDataMode() const { return state_ == State::Data; }

 private:
  enum class State { Command, Dialling, Data };
  enum class Result { Ok, Connect, Ring, NoCarrier, Error };

  void FeedCommand(std::uint8_t c, std::int64_t nowMs);
  void HandleLine(const std::string& line, std::int64_t nowMs);
  // Runs the commands after "AT"; returns the final result or nothing when
  // the line started a dial (the result comes later).
  std::optional<Result> RunCommands(const std::string& body, std::int64_t nowMs);
  void SendResult(Result r);
  void SendInfo(const std::string& text);
  void Echo(const std::string& s);
  void ResetSettings();
  void EnterData(std::int64_t nowMs);

  ModemOptions options_;
  Hooks hooks_;
  State state_ = State::Command;
  bool echo_ = true, verbose_ = true, quiet_ = false;
  bool callUp_ = false;
  std::array<int, 256> sRegisters_{};

  // Command line assembly: characters before "AT" are dropped unechoed.
  char pendingA_ = 0;
  bool inLine_ = false;
  bool overflow_ = false;
  std::string line_;

  // Escape detection in data mode.
  std::int64_t lastInputMs_ = 0;
  std::int64_t lastPlusMs_ = 0;
  int plusCount_ = 0;
  std::optional<std::int64_t> escapeDue_;
  std::optional<std::int64_t> dialDue_;
  bool dialFails_ = false;  // the number being dialled is one that never connects
  std::optional<std::int64_t> hangupDue_;
};

}  // namespace metersim
