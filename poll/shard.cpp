/*
 * Assigns nodes to shards by name hash alone, so a node's number never affects its shard.
 */
#include "shard.h"

namespace talvik::poll {

namespace {
constexpr std::uint32_t kFnvOffsetBasis = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;
}  // namespace

std::uint32_t NodeNameHash(std::string_view utf8Name) {
  std::uint32_t h = kFnvOffsetBasis;
  for (char c : utf8Name) {
    // The cast keeps bytes from 0x80 up from sign-extending where char is signed.
    h ^= static_cast<std::uint8_t>(c);
    h *= kFnvPrime;
  }
  return h;
}

bool InShard(std::string_view utf8Name, const ShardSpec& shard) {
  // The count must not be 0; hash 2166136261 with count 3 leaves 1, so index 2 matches.
  return NodeNameHash(utf8Name) % static_cast<std::uint32_t>(shard.count) == static_cast<std::uint32_t>(shard.index - 1);
}

std::vector<int> ShardNodes(const NodeDirectory& nodes, const ShardSpec& shard) {
  std::vector<int> out;
  for (int n = 1; n <= nodes.count; ++n)
    if (InShard(nodes.names[static_cast<std::size_t>(n)], shard)) out.push_back(n);
  return out;
}

}  // namespace talvik::poll
