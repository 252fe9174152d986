#pragma once
// What each role may do: viewer reads; operator also acknowledges; admin also
// manages users and tokens. Ordered, so a check is one comparison. Plain C++.
#include <array>
#include <optional>
#include <string>

namespace talvik::web {

enum class Role { Viewer = 1, Operator = 2, Admin = 3 };

struct RoleEntry {
  Role role;
  const char* name;  // as stored and typed after --role
};
inline constexpr std::array<RoleEntry, 3> kRoles{{{Role::Viewer, "viewer"}, {Role::Operator, "operator"}, {Role::Admin, "admin"}}};

inline std::optional<Role> RoleFromName(const std::string& name) {
  for (const RoleEntry& e : kRoles)
    if (name == e.name) return e.role;
  return std::nullopt;
}

inline const char* RoleName(Role role) {
  for (const RoleEntry& e : kRoles)
    if (role == e.role) return e.name;
  return kRoles.front().name;
}

}  // namespace talvik::web
