/*
 * Runs timed actions on one thread: Run waits in WaitForDue for the earliest key of the map, which
 * is ordered by moment and then by id. It then moves that action out, erases it and calls it with
 * the mutex released. At, Soon and Cancel edit the map under mutex_, and At wakes the thread
 * through changed_ and rescan_ only when its action becomes the earliest. WaitForDue sleeps until
 * lead_ counts before the moment and busy-waits the rest, while SleepUntil tunes lead_. Drain
 * waits on idle_, which is signalled on each pass of the loop.
 */
#include "sim/Scheduler.h"

#include <algorithm>
#include <chrono>

#include "platform/Counter.h"
#include "platform/Thread.h"

namespace sim {

namespace {
constexpr int64_t kLeadStep = 1'000;       // 1 us
constexpr int64_t kLongestLead = 100'000;  // 100 us: a stalling host does not make it spin long

std::chrono::steady_clock::time_point ToTimePoint(int64_t counts) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(counts));
}
}  // namespace

// thread_ is the last member, so everything Run touches exists before the thread starts.
Scheduler::Scheduler() : thread_([this] { Run(); }) {}

Scheduler::~Scheduler() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  rescan_ = true;
  changed_.notify_all();
  thread_.join();
}

Scheduler::Id Scheduler::At(int64_t moment, Action action) {
  Id id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    // An equal moment sorts after the pending one because its id is higher, so only a strictly
    // earlier moment makes the thread re-plan its wait.
    bool first = actions_.empty() || moment < actions_.begin()->first.first;
    actions_.emplace(Key{moment, id}, std::move(action));
    if (!first) return id;
  }
  rescan_ = true;
  changed_.notify_all();
  return id;
}

Scheduler::Id Scheduler::Soon(Action action) {
  return At(plat::QueryCounter(), std::move(action));
}

bool Scheduler::Cancel(Id id) {
  std::lock_guard lock(mutex_);
  for (auto it = actions_.begin(); it != actions_.end(); ++it) {
    if (it->first.second == id) {
      actions_.erase(it);
      return true;
    }
  }
  return false;
}

void Scheduler::Drain() {
  int64_t now = plat::QueryCounter();
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] {
    return stopping_ || (!running_ && (actions_.empty() || actions_.begin()->first.first > now));
  });
}

void Scheduler::Run() {
  plat::NameCurrentThread("kline-line");
  plat::RequestRealtimePriority(plat::kBytePathPriority);
  plat::RequestExactWakeUps();
  std::unique_lock lock(mutex_);
  while (WaitForDue(lock)) {
    auto first = actions_.begin();
    Action action = std::move(first->second);
    actions_.erase(first);
    running_ = true;
    lock.unlock();
    action();
    // Destroys the action's captured state before the lock is taken again.
    action = nullptr;
    lock.lock();
    running_ = false;
    idle_.notify_all();
  }
  idle_.notify_all();
}

bool Scheduler::WaitForDue(std::unique_lock<std::mutex>& lock) {
  while (!stopping_) {
    idle_.notify_all();
    if (actions_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const int64_t moment = actions_.begin()->first.first;
    const int64_t now = plat::QueryCounter();
    if (now >= moment) return true;
    // With lead_ at 3000 and a moment 10000 counts away, it sleeps until 3000 counts before the
    // moment and spins the last 3000.
    if (moment - now > lead_) {
      SleepUntil(lock, moment - lead_);
      continue;
    }
    rescan_ = false;
    lock.unlock();
    while (plat::QueryCounter() < moment && !rescan_) {
    }
    lock.lock();
  }
  return false;
}

void Scheduler::SleepUntil(std::unique_lock<std::mutex>& lock, int64_t wakeAt) {
  if (changed_.wait_until(lock, ToTimePoint(wakeAt)) != std::cv_status::timeout) return;
  // A wake-up later than the lead raises it a step, an earlier one lowers it a step: the lead
  // settles where half the wake-ups come later, on their median lateness.
  const int64_t late = plat::QueryCounter() - wakeAt;
  // Example: a lead of 2000 and a wake-up 3500 late give 3000; the lead always stays between 0 and
  // kLongestLead.
  lead_ = std::clamp(lead_ + (late > lead_ ? kLeadStep : -kLeadStep), int64_t{0}, kLongestLead);
}

}  // namespace sim
