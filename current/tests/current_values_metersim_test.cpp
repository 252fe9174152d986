// The job end to end: the real Qt serial adapter against the simulated
// meter on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "cp1251.h"
#include "current_values_job.h"
#include "headless_host.h"
#include "metersim_process.h"
#include "qt_serial_library.h"

namespace talvik {
namespace {

constexpr std::uint8_t kPort = 1;

TEST(CurrentValuesMeterSimTest, ReadsOverridesThroughTheRealLine) {
  // Counter 0 is divided by 100 under the three decimals set below, giving 123.45. Counters 24 and
  // 25 hold bit 0 and bit 12 (4096), whose labels show together only if the two words are ORed.
  testing::MeterSimProcess sim({"--set", "current 0 12.5", "--set", "counter 0 12345", "--set", "counter 24 1",
                                "--set", "counter 25 4096"});
  // The lambda refers to sim, so sim is declared first and outlives the adapter.
  QtSerialLibrary serial([&](std::uint8_t) { return sim.DevicePath(); });
  HeadlessHost host;
  MeterLink link;
  link.serial = &serial;
  link.pump = &host;
  link.session.portNumber = kPort;
  link.session.deviceAddress = 1;
  // Fatal, since without an open port the later checks would have nothing to measure.
  ASSERT_EQ(serial.OpenCom(kPort, 9600, 8, 0, 0), 0);

  MeterValueTable values;
  values.Parameter(10) = 10.5;  // channel 1: three decimals
  ColumnFormat format;
  CounterDivisor divisor;
  RunCurrentValuesJob(link, values, format, divisor, host);
  serial.CloseCom(kPort);

  EXPECT_EQ(link.session.failureFlag, 0);
  EXPECT_EQ(link.counters.timeouts, 0);
  // 31 current values, 26 counters and one clock read.
  EXPECT_EQ(link.counters.requests, 58);
  EXPECT_EQ(host.shown.at(Quantity::Flow1), "G1,м3/час: 12.500");
  EXPECT_EQ(host.shown.at(Quantity::Mass1), "M1,т:      123.45");
  EXPECT_EQ(host.shown.at(Quantity::Abnormal1), "НС1: T1<  G1<  ");
  // Only the start is compared, because this test does not set the simulator's clock.
  EXPECT_EQ(host.shown.at(Quantity::ClockDate).rfind("Дата:  20", 0), 0u);
  EXPECT_EQ(host.jobStatus, "Параметры считаны");
}

}  // namespace
}  // namespace talvik
