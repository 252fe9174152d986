#include "abnormal_flags.h"

#include <stdexcept>


namespace talvik {

namespace {

// The labels are plain ASCII, so only the prefixes need converting.
const std::array<std::string, AbnormalFlags::kGroupCount> kGroupPrefixes{
    "НС1: ", "НС2: ", "НС3: ", "НС4: "};

void AppendGroupLabels(std::uint32_t word, int group, std::string& out) {
  for (const AbnormalFlag& f : AbnormalFlags::kEntries) {
    if (f.group == group && AbnormalFlags::IsSet(word, f.bit)) out.append(f.label);
  }
}

}  // namespace

const std::string& AbnormalFlags::GroupPrefix(int group) {
  if (group < 1 || group > kGroupCount) throw std::out_of_range("abnormal-situation group must be 1..4");
  return kGroupPrefixes[static_cast<std::size_t>(group - 1)];
}

std::string AbnormalGroupText(std::uint32_t word, int group) {
  std::string text = AbnormalFlags::GroupPrefix(group);
  AppendGroupLabels(word, group, text);
  return text;
}

std::string AbnormalFullText(std::uint32_t word) {
  std::string text;
  // The table is already in group order, so one pass keeps groups 1..4.
  for (const AbnormalFlag& f : AbnormalFlags::kEntries) {
    if (AbnormalFlags::IsSet(word, f.bit)) text.append(f.label);
  }
  return text;
}

}  // namespace talvik
