#pragma once
// A fresh folder used as $TALVIK_HOME for a test's life, with its arc/
// report folder; the old value comes back and the folder goes afterwards.
#include <filesystem>
#include <string>

namespace talvik::testing {

// A new empty folder under the temporary directory, named stem-<random>.
std::filesystem::path MakeScratchFolder(const std::string& stem);

class TalvikHome {
 public:
  TalvikHome();
  ~TalvikHome();
  TalvikHome(const TalvikHome&) = delete;
  TalvikHome& operator=(const TalvikHome&) = delete;
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::string saved_;
  bool hadOld_ = false;
};

}  // namespace talvik::testing
