#pragma once
// --shard K/N: which nodes of the directory one machine reads, so that N
// machines share one directory without a node read twice or left out. The
// hash is FNV-1a (32 bits) of the node's name in UTF-8: the same on every
// machine and build, and unchanged when nodes are added or renumbered.
#include <cstdint>
#include <string_view>
#include <vector>

#include "node_directory.h"

namespace talvik::poll {

// --shard K/N: the nodes whose name hashes to K (1..N) of N.
struct ShardSpec {
  int index = 1;
  int count = 1;
};

std::uint32_t NodeNameHash(std::string_view utf8Name);

// Whether the name belongs to part K of N: hash mod N == K - 1.
bool InShard(std::string_view utf8Name, const ShardSpec& shard);

// The node numbers 1..count of the directory that belong to the shard, in order.
std::vector<int> ShardNodes(const NodeDirectory& nodes, const ShardSpec& shard);

}  // namespace talvik::poll
