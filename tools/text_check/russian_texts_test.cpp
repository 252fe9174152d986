// Our texts as a Russian reader meets them: every string literal of the
// programs' sources (tests aside) is read word by word. A word must be all
// Cyrillic or all Latin: a Latin "C" or "o" inside a Russian word looks the
// same and is not the same, to a search, a sort or a spelling checker. The
// meter's own captions and report headings keep their mixed words as the
// meter shows them: those are listed below, each with the one file it is in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The meter's texts that carry Latin letters in Cyrillic words, and where.
const std::map<std::string, std::set<std::string>> kMeterTexts{
    {"Cмещение", {"params/parameter_table.cpp"}},
    {"Тconst", {"params/parameter_table.cpp"}},
    {"Тw", {"params/parameter_table.cpp"}},
    {"Cут", {"archives/hourly_report.cpp"}},
    {"Tнc", {"archives/hourly_report.cpp"}},
    {"Tс", {"current/current_readings.cpp", "window/tab_pages.cpp"}},
    {"ТC", {"archives/report_parts.cpp"}},
};

// Our own spellings a reader corrected once.
const std::vector<std::pair<std::string, std::string>> kCorrected{
    {"не известно", "неизвестно"},
};

bool IsCyrillicStart(unsigned char lead, unsigned char next) {
  return (lead == 0xD0 && next >= 0x80) || (lead == 0xD1 && next >= 0x80);  // U+0400..U+047F
}

// Words of a literal's text: runs of letters, Latin or Cyrillic.
std::vector<std::string> Words(const std::string& text, std::vector<bool>& mixed) {
  std::vector<std::string> words;
  mixed.clear();
  std::string word;
  bool latin = false, cyrillic = false;
  const auto end = [&] {
    if (!word.empty()) {
      words.push_back(word);
      mixed.push_back(latin && cyrillic);
    }
    word.clear();
    latin = cyrillic = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && i + 1 < text.size()) {  // an escape (\n, \t, \x..) ends a word
      end();
      ++i;
      continue;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      word += static_cast<char>(c);
      latin = true;
    } else if (i + 1 < text.size() && IsCyrillicStart(c, static_cast<unsigned char>(text[i + 1]))) {
      word += text.substr(i, 2);
      cyrillic = true;
      ++i;
    } else {
      end();
    }
  }
  end();
  return words;
}

struct Source {
  std::string relative;
  std::vector<std::string> literals;
};

std::vector<Source> ProgramSources() {
  const fs::path root = TALVIK_SOURCE_DIR;
  std::vector<Source> sources;
  const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    const bool skipped = name == "tests" || name == "text_check" || name == "dist" || name.starts_with("build") ||
                         name.starts_with(".");
    if (it->is_directory() && skipped) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h")) continue;
    Source s{fs::relative(p, root).generic_string(), {}};
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) {
      for (std::sregex_iterator m(line.begin(), line.end(), literal), e; m != e; ++m) s.literals.push_back((*m)[1]);
    }
    sources.push_back(std::move(s));
  }
  return sources;
}

TEST(RussianTexts, NoLatinLetterInsideARussianWordOutsideTheMetersOwnTexts) {
  const std::vector<Source> sources = ProgramSources();
  ASSERT_GT(sources.size(), 50u);  // the tree was found
  std::map<std::string, std::set<std::string>> seen;
  for (const Source& s : sources) {
    for (const std::string& text : s.literals) {
      std::vector<bool> mixed;
      const std::vector<std::string> words = Words(text, mixed);
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (!mixed[i]) continue;
        seen[words[i]].insert(s.relative);
        const auto allowed = kMeterTexts.find(words[i]);
        EXPECT_TRUE(allowed != kMeterTexts.end() && allowed->second.count(s.relative) == 1)
            << s.relative << ": \"" << words[i] << "\" mixes Latin and Cyrillic letters in \"" << text << "\"";
      }
    }
  }
  // Each listed meter text is still where it is listed: the list does not outlive its texts.
  for (const auto& [word, files] : kMeterTexts) EXPECT_EQ(seen[word], files) << word;
}

TEST(RussianTexts, OurCorrectedSpellingsStayCorrected) {
  for (const Source& s : ProgramSources()) {
    for (const std::string& text : s.literals) {
      for (const auto& [wrong, right] : kCorrected)
        EXPECT_EQ(text.find(wrong), std::string::npos) << s.relative << ": \"" << wrong << "\" is \"" << right << "\"";
    }
  }
}

TEST(RussianTexts, AWordMixingTheAlphabetsIsFound) {
  std::vector<bool> mixed;
  const std::vector<std::string> words = Words("Oтчет\\nзаписан Tс ok", mixed);
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(mixed, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(words[1], "записан");  // the escape \n ends the word before it
}

}  // namespace
