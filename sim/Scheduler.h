// The simulation's own thread: runs actions at given moments of the high-resolution counter, in
// time order (equal moments in the order they were given). Actions run without any lock of the
// scheduler held.
//
// It sleeps until a lead before each moment and busy-waits the rest. The lead is the median
// lateness of its timed wake-ups, learnt as it runs and kept to at most 100 us, and its timer
// slack is 1 ns, so the kernel does not put the wake-ups off. About half the actions thus start
// within a few microseconds of their moment on an idle machine, the others as late as their
// wake-up came past the median, while the thread is busy only for that short rest.
//
// The line stands in for the hardware, which does not slow down when the PC is busy, so the thread
// runs just below the worker's real-time priority where the system allows it; its busy-wait is
// bounded by the lead before each moment.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace sim {

class Scheduler {
 public:
  using Action = std::function<void()>;
  using Id = uint64_t;

  Scheduler();
  // Stops the thread; actions not yet run are dropped.
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  Id At(int64_t moment, Action action);
  // Runs the action as soon as possible (after those already due).
  Id Soon(Action action);
  // False when the action has run already or is unknown.
  bool Cancel(Id id);
  // Waits until every action due by now has run (not from the scheduler's thread).
  void Drain();
  bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  using Key = std::pair<int64_t, Id>;

  void Run();
  // With the lock held: waits until the first action is due; false when stopping.
  bool WaitForDue(std::unique_lock<std::mutex>& lock);
  // With the lock held: sleeps until `wakeAt` or a change; a wake-up at its time moves the lead
  // towards how late it came.
  void SleepUntil(std::unique_lock<std::mutex>& lock, int64_t wakeAt);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable idle_;
  std::map<Key, Action> actions_;
  Id nextId_ = 1;
  bool stopping_ = false;
  bool running_ = false;  // an action is running
  std::atomic<bool> rescan_{false};
  // The thread's own: how long before a moment it wakes to busy-wait the rest, in counts.
  int64_t lead_ = 0;
  std::thread thread_;
};

}  // namespace sim
