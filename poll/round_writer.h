#pragma once
// A poller's one connection to the store, on a thread of its own (a Qt SQL
// connection serves the thread that opened it): the lines hand it their
// claims and their nodes' readings in turn, so many lines never queue on
// SQLite's lock. It renews the leases it holds every third of the lease, and
// when the database is lost it opens it again with back-off for up to the
// lease time, saying so.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "round_store.h"
#include "store_location.h"

namespace talvik::poll {

// Said on stderr as the connection goes and comes back.
inline constexpr const char kStoreLost[] = "связь с базой потеряна (%1); повтор через %2 с, не дольше %3 с";
inline constexpr const char kStoreBack[] = "связь с базой восстановлена";
inline constexpr const char kStoreGone[] = "база недоступна дольше аренды (%1 с): %2";

class RoundWriter {
 public:
  using Say = std::function<void(const std::string&)>;
  RoundWriter(StoreLocation where, int leaseSeconds, Say say, std::function<bool()> stopping);
  ~RoundWriter();
  RoundWriter(const RoundWriter&) = delete;
  RoundWriter& operator=(const RoundWriter&) = delete;

  // Runs `op` on the writer's thread and waits for its answer.
  StoreAnswer Call(std::function<StoreAnswer(RoundStore&)> op);
  // A claim to renew while its node is read, and its end.
  void Hold(const ClaimedNode& node);
  void Drop(const ClaimedNode& node);
  // Whether a renewal found the claim taken over.
  bool Lost(const ClaimedNode& node);

 private:
  struct Task {
    std::function<StoreAnswer(RoundStore&)> op;
    std::promise<StoreAnswer> done;
  };
  void Loop();
  StoreAnswer Run(const std::function<StoreAnswer(RoundStore&)>& op);
  void RenewAll();

  StoreLocation where_;
  int leaseSeconds_;
  Say say_;
  std::function<bool()> stopping_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::map<long long, ClaimedNode> held_;  // by row
  std::map<long long, bool> lost_;
  bool quit_ = false;
  // The writer thread's own, set while it runs.
  ReadingStore* store_ = nullptr;
  RoundStore* rounds_ = nullptr;
  bool gone_ = false;  // the database stayed away for a whole lease
  std::thread thread_;
};

}  // namespace talvik::poll
