#pragma once
#include <cstdint>

namespace talvik {

// State of the one meter line, from start-up to exit.
struct LinkSession {
  std::uint8_t portNumber = 0;
  std::uint8_t deviceAddress = 0;
  std::uint16_t expectedResponseLength = 11;
  std::int16_t lastReceiveResult = 0;
  std::uint16_t receiveReportWord = 200;
  std::uint8_t lastSum = 0;
  std::uint8_t badResponse = 0;
  std::uint8_t failureFlag = 0;  // set by an exchange that used up its attempts
};

struct LinkCounters {
  std::int32_t requests = 0;
  std::int32_t timeouts = 0;
  std::int32_t errors = 0;
};

}  // namespace talvik
