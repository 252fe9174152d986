#pragma once
// The report base names of one --all-nodes run. The identification names a
// meter's files after its serial number and the minute, so two nodes with
// one serial number (a replaced meter, serial 0 after a reset) read within
// one minute would write into one file: the second node to take a base name
// gets its node number added ("_u" and the number) instead.
#include <map>
#include <mutex>
#include <string>

#include "report_file_set.h"

namespace talvik::poll {

// The same suffix a name taken by another program's files gets
// (ReportFileSet::Create), with the node's number instead of the next free one.
inline constexpr const char* kNodeSuffix = kTakenNameSuffix;

class BaseNameRegistry {
 public:
  // The base name this node writes under: the one asked for, unless another
  // node of the run took it already. A node keeps its own name on its retry.
  std::string Claim(const std::string& baseName, int node);

 private:
  std::mutex mutex_;
  std::map<std::string, int> owners_;  // base name -> node
};

}  // namespace talvik::poll
