/*
 * Looks up and records owners under one lock, so that two threads claiming one name at once cannot
 * both get it.
 */
#include "base_names.h"

namespace talvik::poll {

std::string BaseNameRegistry::Claim(const std::string& baseName, int node) {
  std::lock_guard lock(mutex_);
  const auto [it, inserted] = owners_.try_emplace(baseName, node);
  if (inserted || it->second == node) return baseName;
  const std::string own = baseName + kNodeSuffix + std::to_string(node);
  owners_.try_emplace(own, node);
  return own;
}

}  // namespace talvik::poll
