#pragma once
// The nodes of one --all-nodes run, handed out to the lines that read them
// at the same time: each line takes the next node it can serve; a node is
// never out on two lines at once; a node that failed goes once more, after
// every node a line can serve has had its first turn, to whichever such line
// is free then.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace talvik::poll {

struct NodeTask {
  int node = 0;
  int attempt = 1;  // 2 for the retry at the end
};

class FleetQueue {
 public:
  // stopRequested is asked while a line waits: a signal ends every wait.
  FleetQueue(std::vector<int> nodes, std::function<bool()> stopRequested);

  // The next node this line can serve; waits while nodes that may still
  // come back for their retry are out on other lines. Nothing once every
  // node is done, on a stop, or after Halt.
  std::optional<NodeTask> Take(const std::function<bool(int node)>& canServe);
  // The line is done with the node; failed sends a first attempt back for
  // the retry.
  void Done(const NodeTask& task, bool failed);
  // No more nodes for anyone (a report file cannot be written).
  void Halt();
  bool Halted();
  // The nodes still waiting for a line, first turns and retries: once every
  // line has ended, those no line could serve.
  std::vector<NodeTask> Left();

 private:
  std::optional<NodeTask> PopServable(std::deque<NodeTask>& from, const std::function<bool(int)>& canServe);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<NodeTask> first_, retry_;
  std::size_t out_ = 0;  // nodes on a line now
  bool halted_ = false;
  std::function<bool()> stopRequested_;
};

}  // namespace talvik::poll
