#include "fleet_queue.h"

#include <algorithm>
#include <chrono>

namespace talvik::poll {

namespace {
// A signal cannot wake a condition variable: the waits look at it this often.
constexpr std::chrono::milliseconds kStopPoll{100};
}  // namespace

FleetQueue::FleetQueue(std::vector<int> nodes, std::function<bool()> stopRequested)
    : stopRequested_(std::move(stopRequested)) {
  for (int n : nodes) first_.push_back(NodeTask{n, 1});
}

std::optional<NodeTask> FleetQueue::PopServable(std::deque<NodeTask>& from, const std::function<bool(int)>& canServe) {
  const auto it = std::find_if(from.begin(), from.end(), [&](const NodeTask& t) { return canServe(t.node); });
  if (it == from.end()) return std::nullopt;
  const NodeTask task = *it;
  from.erase(it);
  ++out_;
  return task;
}

std::optional<NodeTask> FleetQueue::Take(const std::function<bool(int node)>& canServe) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (halted_ || (stopRequested_ && stopRequested_())) return std::nullopt;
    if (auto task = PopServable(first_, canServe)) return task;
    // Retries only once no node this line can serve waits for its first turn.
    if (auto task = PopServable(retry_, canServe)) return task;
    if (out_ == 0) return std::nullopt;  // nothing can come back for this line
    changed_.wait_for(lock, kStopPoll);
  }
}

void FleetQueue::Done(const NodeTask& task, bool failed) {
  {
    std::lock_guard lock(mutex_);
    --out_;
    if (failed && task.attempt == 1) retry_.push_back(NodeTask{task.node, 2});
  }
  changed_.notify_all();
}

void FleetQueue::Halt() {
  {
    std::lock_guard lock(mutex_);
    halted_ = true;
  }
  changed_.notify_all();
}

bool FleetQueue::Halted() {
  std::lock_guard lock(mutex_);
  return halted_;
}

std::vector<NodeTask> FleetQueue::Left() {
  std::lock_guard lock(mutex_);
  std::vector<NodeTask> left(first_.begin(), first_.end());
  left.insert(left.end(), retry_.begin(), retry_.end());
  return left;
}

}  // namespace talvik::poll
