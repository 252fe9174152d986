/*
 * Turns archive records and integrator counters that are already in memory into the text lines of
 * the protocols. Small formatters make one cell or number, and the row and line builders put
 * labels and separators around them. Only WriteHead and WriteAbnormalTable write to the report
 * files; the other builders return strings for the job to write. Apart from the constant texts
 * nothing is kept between calls, so the layout follows from the order in which a job calls these
 * functions.
 */
#include "report_parts.h"

#include "abnormal_flags.h"
#include "meter_parameters.h"
#include "text_format.h"

namespace talvik::archive_report {

namespace {

// Follows the last cell too, so a row ends in a bar and a blank, and the "*" of DataRow comes
// after them.
constexpr const char* kCellEnd = " | ";

// Entry 0 as "%-*.*f", width 6, no decimals.
std::string SerialNumberText(const MeterValueTable& values, char separator) {
  // Left-aligned, so a short number is padded on the right: 1234 becomes "1234" and two blanks.
  return FormatFixedLeft(values.Parameter(kSerialNumberParameter), 6, 0, separator);
}

// The mass or volume part, the unit, "/ч  | ", the unit again and the tail.
std::string UnitsLine(bool volume, const EnergyUnit& unit, const std::string& tail) {
  const SharedTexts& t = Texts();
  // The energy unit appears twice, once for each of the columns W1 and W2. The tail starts with
  // the "/ч" that completes the second one.
  return (volume ? t.volumeUnits : t.massUnits) + unit.text + t.perHour + unit.text + tail;
}

}  // namespace

const SharedTexts& Texts() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The initialisers are matched to the fields of SharedTexts by position, and as all are strings,
  // a swapped pair would still compile.
  static const SharedTexts texts{
      "|     |  т/ч   |  т/ч   |  т/ч   |  т/ч   |  гр.С  |   гр.С |   гр.С |   гр.С |  Мпа  |  Мпа  |  Мпа  |  Мпа  | ",
      "|     |  м3/ч  |  м3/ч  |  м3/ч  |  м3/ч  |  гр.С  |   гр.С |   гр.С |   гр.С |  Мпа  |  Мпа  |  Мпа  |  Мпа  | ",
      "/ч  | ",
      "/ч  |   ч   |   ч   |   ч   |",
      "Теплосчетчик \"ТАЛВИК\":    серийный номер :",
      "          Нештатные ситуации за интервал ",
      "| Час |   Обозначение НС                             |",
      "В1 , час : ",
      "В2 , час : ",
      "ТC , час : ",  // Т Cyrillic, C Latin
      "Архивы записаны",
  };
  return texts;
}

// The flag is stored as a number, so it is compared with a midpoint instead of testing for exactly
// 1.
bool IsVolumeArchive(const MeterValueTable& values) { return values.Parameter(kVolumeArchiveParameter) > 0.5; }

void WriteHead(ReportFileSet& files, ReportFile file, const std::string& title, const std::string& serialLabel,
               const std::string& massHeading, const std::string& volumeHeading, const std::string& unitsTail,
               const MeterValueTable& values, const EnergyUnit& unit, char separator) {
  // One flag picks both the column heading and the unit line, which keeps M columns with т/ч and G
  // columns with м3/ч.
  const bool volume = IsVolumeArchive(values);
  files.WriteLine(file, title);
  files.WriteLine(file, serialLabel + SerialNumberText(values, separator));
  files.WriteLine(file, " ");
  files.WriteLine(file, Rule(kWideRule));
  files.WriteLine(file, volume ? volumeHeading : massHeading);
  files.WriteLine(file, UnitsLine(volume, unit, unitsTail));
  files.WriteLine(file, Rule(kWideRule));
}

std::string RecordCells(const ArchiveRecord& record, const ColumnFormat& format, int timeWidth, char separator) {
  std::string text;
  for (const ArchiveColumn& c : kArchiveColumns) {
    const double value = record.items[Index(c.item)];
    // Time columns have no slot in the format, so this test must come before the slot is used as
    // an index. Their width comes from the caller, since hourly rows are narrower than daily and
    // monthly ones.
    if (c.slot == kTimeColumn) {
      text += HoursText(value, timeWidth, separator);
    } else {
      const ColumnSlot& s = format.slots[static_cast<std::size_t>(c.slot)];
      text += FormatFixed(value, s.width, s.decimals, separator);
    }
    text += kCellEnd;
  }
  return text;
}

std::string DataRow(int label, const ArchiveRecord& record, const ColumnFormat& format, int timeWidth,
                    char separator) {
  // Label 5 gives "| 05: | " before the first cell.
  std::string row = "| " + FormatInt2(label) + ": | " + RecordCells(record, format, timeWidth, separator);
  if (record.word != 0) row += '*';
  return row;
}

std::string CounterText(double raw, int slot, const ColumnFormat& format, const CounterDivisor& divisor,
                        char separator) {
  // The same d selects the divisor and the number of decimals printed, so a counter is scaled and
  // shown to the precision of its column.
  const int d = format.slots[static_cast<std::size_t>(slot)].decimals;
  return FormatFixed(raw / divisor.Lookup(d), kCounterWidth, d, separator);
}

std::string ChannelLine(const std::string& label, double raw, int channel, const ColumnFormat& format,
                        const CounterDivisor& divisor, char separator) {
  // The channel must be 1 to 4: the index is not checked, and 0 would wrap to a huge value.
  const int slot = ColumnOf(kChannelItems[static_cast<std::size_t>(channel - 1)]).slot;
  return label + CounterText(raw, slot, format, divisor, separator) + "  ";
}

std::string HeatLine(int system, double raw, const EnergyUnit& unit, const ColumnFormat& format,
                     const CounterDivisor& divisor, char separator) {
  // The heat counters count in the slots of W1 and W2.
  const int slot = ColumnOf(system == 1 ? ArchiveItem::W1 : ArchiveItem::W2).slot;
  // Any system other than 1 is labelled and formatted as system 2, the same choice as for the slot
  // above.
  return (system == 1 ? "Q1 ," : "Q2 ,") + unit.text + " : " + CounterText(raw, slot, format, divisor, separator) +
         "    ";
}

std::string HoursText(double raw, int width, char separator) {
  // Raw time is in ticks of 1/10000 hour: 5000 prints as 0.50 and 7200000 as 720.00.
  return FormatFixed(raw / kTicksPerHour, width, kHoursDecimals, separator);
}

std::string HoursLine(const std::string& label, double raw, char separator, int width) {
  return label + HoursText(raw, width, separator) + "  ";
}

// Both bounds are inclusive, so one slot is tested by passing it twice. An empty range gives
// false, and at() throws for a slot outside the store.
bool AnyAbnormal(const ArchiveStore& store, int firstSlot, int lastSlot) {
  for (int s = firstSlot; s <= lastSlot; ++s) {
    if (store.records.at(static_cast<std::size_t>(s)).word != 0) return true;
  }
  return false;
}

// Writes a row for every slot in the range, even where the word is zero. Whether the table is
// needed at all is decided by the caller beforehand.
void WriteAbnormalTable(ReportFileSet& files, ReportFile file, const std::string& columnHeading,
                        const ArchiveStore& store, int firstSlot, int lastSlot) {
  files.WriteLine(file, Texts().abnormalTitle);
  files.WriteLine(file, Rule(kTableRule));
  files.WriteLine(file, columnHeading);
  files.WriteLine(file, Rule(kTableRule));
  for (int s = firstSlot; s <= lastSlot; ++s) {
    files.WriteLine(file, "| " + FormatInt2(s) + ": | " +
                              AbnormalFullText(store.records.at(static_cast<std::size_t>(s)).word));
  }
  files.WriteLine(file, Rule(kTableEndRule));
}

}  // namespace talvik::archive_report
