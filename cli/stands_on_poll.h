#pragma once
// The command line stands on the poll room (the lines, the sessions, the
// runs over many nodes): poll's names serve it as its own.
namespace talvik::poll {}

namespace talvik::cli {
using namespace talvik::poll;
}  // namespace talvik::cli
