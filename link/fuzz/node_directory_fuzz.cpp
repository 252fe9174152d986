// Feeds arbitrary bytes to the node directory reader as the contents of
// gsm_csd.ini. Whatever the file holds, the directory keeps 0 to 255 nodes,
// slot 0 stays empty, and no slot past the count is filled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "node_directory.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  talvik::NodeDirectory dir;
  talvik::ParseNodeDirectory(std::string_view(reinterpret_cast<const char*>(data), size), dir);
  Check(dir.count >= 0 && dir.count <= talvik::kMaxNodes);
  Check(dir.phones[0].empty() && dir.names[0].empty());
  for (std::size_t n = static_cast<std::size_t>(dir.count) + 1; n < dir.phones.size(); ++n) {
    Check(dir.phones[n].empty() && dir.names[n].empty());
  }
  return 0;
}
