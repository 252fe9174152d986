/*
 * Runs a poller's store calls on one thread that owns the connection. Lines queue work through
 * Call and wait for its answer; between tasks Loop renews the leases of the nodes in held_. Run
 * carries out both kinds of work, retrying over a lost connection for up to a lease's time. mutex_
 * guards the queue, held_, lost_ and quit_, and is let go while the database is at work.
 */
#include "round_writer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "reading_store.h"

namespace talvik::poll {

namespace {

using Clock = std::chrono::steady_clock;
// The waits between tries double: 500, 1000, 2000, 4000, then 8000 ms each.
constexpr int kFirstBackoffMs = 500;
constexpr int kLastBackoffMs = 8000;

}  // namespace

RoundWriter::RoundWriter(StoreLocation where, int leaseSeconds, Say say, std::function<bool()> stopping)
    : where_(std::move(where)),
      leaseSeconds_(leaseSeconds),
      say_(std::move(say)),
      stopping_(std::move(stopping)),
      thread_([this] { Loop(); }) {}

RoundWriter::~RoundWriter() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Blocks until the writer's thread has run op. An op must not use Call itself, or that thread
// would wait for its own answer. Run may repeat op after a failure.
StoreAnswer RoundWriter::Call(std::function<StoreAnswer(RoundStore&)> op) {
  std::future<StoreAnswer> answer;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(Task{std::move(op), {}});
    answer = tasks_.back().done.get_future();
  }
  wake_.notify_all();
  return answer.get();
}

void RoundWriter::Hold(const ClaimedNode& node) {
  std::lock_guard lock(mutex_);
  held_[node.row] = node;
  lost_.erase(node.row);
}

void RoundWriter::Drop(const ClaimedNode& node) {
  std::lock_guard lock(mutex_);
  held_.erase(node.row);
}

bool RoundWriter::Lost(const ClaimedNode& node) {
  std::lock_guard lock(mutex_);
  const auto it = lost_.find(node.row);
  return it != lost_.end() && it->second;
}

void RoundWriter::Loop() {
  // The connection lives on this thread from its first open to its close.
  auto store = std::make_unique<ReadingStore>(where_);
  RoundStore rounds(*store);
  store_ = store.get();
  rounds_ = &rounds;
  // A third of the lease, so one late renewal need not lose the nodes: 600 seconds give a renewal
  // every 200.
  const auto renewEvery = std::chrono::milliseconds(std::max(300, leaseSeconds_ * 1000 / 3));
  Clock::time_point nextRenewal = Clock::now() + renewEvery;
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, nextRenewal, [this] { return quit_ || !tasks_.empty(); });
    // Tasks come before quit_, so a Call already queued gets its answer even while the destructor
    // waits.
    if (!tasks_.empty()) {
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task.done.set_value(Run(task.op));
      continue;
    }
    if (quit_) break;
    lock.unlock();
    if (Clock::now() >= nextRenewal) {
      RenewAll();
      nextRenewal = Clock::now() + renewEvery;
    }
  }
  rounds_ = nullptr;
  store_ = nullptr;
  store.reset();
}

void RoundWriter::RenewAll() {
  std::vector<ClaimedNode> held;
  {
    // Works on a copy, since a renewal may wait long for the database and Hold, Drop and Lost need
    // the mutex meanwhile.
    std::lock_guard lock(mutex_);
    for (const auto& [row, node] : held_) held.push_back(node);
  }
  for (const ClaimedNode& node : held) {
    bool stillHeld = true;
    const StoreAnswer a = Run([&](RoundStore& r) { return r.Renew(node, leaseSeconds_, stillHeld); });
    // Only a clear answer from the rows marks a lease lost; a store error says nothing about who
    // holds the node.
    if (a.Ok() && !stillHeld) {
      std::lock_guard lock(mutex_);
      lost_[node.row] = true;
    }
  }
}

StoreAnswer RoundWriter::Run(const std::function<StoreAnswer(RoundStore&)>& op) {
  // Once the database stayed away for a whole lease, the calls queued behind
  // try once each rather than a lease each.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(gone_ ? 0 : leaseSeconds_);
  int backoffMs = kFirstBackoffMs;
  bool told = false;
  bool reopened = false;  // the connection was opened afresh after a failure
  for (;;) {
    const QString why = store_->Open();
    StoreAnswer a = why.isEmpty() ? op(*rounds_) : StoreAnswer{why, false};
    if (a.Ok() || a.refused) {
      if (told || (gone_ && why.isEmpty())) say_(kStoreBack);
      gone_ = false;
      return a;
    }
    // A fresh connection that fails the same way is no lost server: told as it is.
    if (why.isEmpty() && reopened) return a;
    store_->Close();
    // True only when Open worked and the call itself failed; a failed Open clears it, so the next
    // connection gets its own second try.
    reopened = why.isEmpty();
    if (Clock::now() >= deadline || stopping_()) {
      if (told) {
        say_(QString::fromUtf8(kStoreGone).arg(leaseSeconds_).arg(a.error).toStdString());
        gone_ = true;
      }
      a.said = told || gone_;
      return a;
    }
    if (!told) {
      const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()).count();
      say_(QString::fromUtf8(kStoreLost)
               .arg(a.error)
               .arg(QString::number(backoffMs / 1000.0, 'f', 1))
               .arg(left)
               .toStdString());
      told = true;
    }
    // Cut at the deadline so that one last try falls there; the 50 ms steps let a stop end the
    // wait early.
    const Clock::time_point wake = std::min(deadline, Clock::now() + std::chrono::milliseconds(backoffMs));
    while (Clock::now() < wake && !stopping_()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    backoffMs = std::min(kLastBackoffMs, backoffMs * 2);
  }
}

}  // namespace talvik::poll
