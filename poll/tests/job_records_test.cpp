// The --json records of the current values and the hourly job's integrators
// on values set by hand: a failed read and a value that is no number give
// null, never a number that looks read; units follow the meter's energy unit
// and its archive's kind.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "column_format.h"
#include "job_records.h"
#include "meter_parameters.h"

namespace talvik::poll {
namespace {

QJsonObject Field(const QJsonObject& values, const char* group, const char* name) {
  return values[QString::fromLatin1(group)].toObject()[QString::fromUtf8(name)].toObject();
}

TEST(JobRecordsTest, AFailedOrNotANumberValueIsNullWithItsUnit) {
  TalvarcState s("/nonexistent");
  // GJ; maximum flows 0: 4 decimals everywhere, counters / 1000.
  ComputeColumnFormat(s.values, s.columns);
  s.values.ok.fill(true);
  s.values.entries[256] = 12.5;                                             // G1
  s.values.entries[257] = 7.25;                                             // G2, its read failed
  s.values.ok[257] = false;
  s.values.entries[260] = std::numeric_limits<double>::infinity();          // T1
  s.values.entries[272] = 0.375;                                            // W1
  s.values.entries[516] = 98765;                                            // Q1: 98765 / 1000 = 98.765
  const JobOutcome current{CliJobKind::Current, 0, {}, {}, {}};
  const QJsonObject v = JobRecord(current, s, {})[QStringLiteral("values")].toObject();
  const auto expect = [](const QJsonValue& value, const char* unit, bool ok) {
    return QJsonObject{{QStringLiteral("value"), value}, {QStringLiteral("unit"), QString::fromUtf8(unit)},
                       {QStringLiteral("ok"), ok}};
  };
  EXPECT_EQ(Field(v, "current", "G1"), expect(12.5, "м3/ч", true));
  EXPECT_EQ(Field(v, "current", "G2"), expect(QJsonValue(), "м3/ч", false));
  EXPECT_EQ(Field(v, "current", "T1"), expect(QJsonValue(), "°C", true));
  EXPECT_EQ(Field(v, "current", "W1"), expect(0.375, "Гдж/ч", true));
  EXPECT_EQ(Field(v, "counters", "Q1"), expect(98.765, "Гдж", true));

  // The hourly job's integrators at the day's slot, in a volume archive: G1..G4 in m3.
  s.values.Parameter(kVolumeArchiveParameter) = 1;
  s.energyUnit.text = "Гкал";
  IntegratorSnapshot& day = s.archives.snapshots[2];
  day.ok.fill(true);
  day.items[0] = 123456;  // 123456 / 1000 = 123.456 m3
  day.items[4] = 5000;    // Q1, its read failed
  day.ok[4] = false;
  day.items[5] = 240000;  // B1: 24 h
  const JobOutcome hourly{CliJobKind::Hourly, 0, {}, PcDateTime{2011, 3, 2, 0, 0, 0}, {}};
  const QJsonObject integrators =
      JobRecord(hourly, s, {})[QStringLiteral("values")].toObject()[QStringLiteral("integrators")].toObject();
  EXPECT_EQ(integrators[QStringLiteral("G1")].toObject(), expect(123.456, "м3", true));
  EXPECT_FALSE(integrators.contains(QStringLiteral("M1")));
  EXPECT_EQ(integrators[QStringLiteral("Q1")].toObject(), expect(QJsonValue(), "Гкал", false));
  EXPECT_EQ(integrators[QStringLiteral("B1")].toObject(), expect(24, "ч", true));
}

TEST(JobRecordsTest, AFailedIdentificationGivesNullsAndOkFalseNeverASerialItDidNotRead) {
  TalvarcState s("/nonexistent");
  s.values.ok.fill(true);
  s.values.Parameter(kSerialNumberParameter) = 40123;
  s.values.Parameter(kEnergyUnitParameter) = 1;
  const JobOutcome identification{CliJobKind::Identification, 0, {}, {}, {}};
  const QJsonObject good = JobRecord(identification, s, {});
  EXPECT_EQ(good[QStringLiteral("serial")].toString(), QStringLiteral("40123"));
  EXPECT_EQ(good[QStringLiteral("ok")].toObject()[QStringLiteral("0")].toBool(), true);

  // Every read failed: the response buffer's fill (0x01 bytes: 2.369e-38) is no value.
  s.values.ok.fill(false);
  s.values.Parameter(kSerialNumberParameter) = 0;
  s.values.Parameter(kEnergyUnitParameter) = 2.369e-38;
  s.link.session.failureFlag = 1;
  const QJsonObject failed = JobRecord(identification, s, {});
  EXPECT_TRUE(failed[QStringLiteral("serial")].isNull()) << failed[QStringLiteral("serial")].toString().toStdString();
  const QJsonObject values = failed[QStringLiteral("values")].toObject();
  const QJsonObject parameters = values[QStringLiteral("parameters")].toObject();
  ASSERT_EQ(parameters.size(), 8);
  for (auto it = parameters.begin(); it != parameters.end(); ++it) {
    EXPECT_TRUE(it.value().isNull()) << it.key().toStdString();
    EXPECT_EQ(failed[QStringLiteral("ok")].toObject()[it.key()], QJsonValue(false)) << it.key().toStdString();
  }
  EXPECT_TRUE(values[QStringLiteral("energyUnit")].isNull());
  EXPECT_TRUE(values[QStringLiteral("baseName")].isNull());
}

}  // namespace
}  // namespace talvik::poll
