/*
 * Names the calling thread, raises its priority and shortens its timer slack, and runs a Thread's
 * Execute on a std::thread that only the first Resume starts. When Execute ends, Run sets
 * finished_ and, if a termination handler or self-deletion is set, posts HandleTermination to the
 * main dispatcher through self_, which the destructor clears so that a late post finds nullptr and
 * does nothing.
 */
#include "platform/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <exception>
#include <string>

#include "platform/Dispatcher.h"

namespace plat {

// SCHED_FIFO usually needs privilege; a refused request returns false and leaves the thread's
// scheduling as it was.
bool RequestRealtimePriority(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void NameCurrentThread(const char* name) {
  // The kernel keeps 15 characters and refuses a longer name.
  pthread_setname_np(pthread_self(), std::string(name).substr(0, 15).c_str());
}

void RequestExactWakeUps() {
  // A slack of 1 ns lets the calling thread's sleeps and timed waits wake as near their deadline
  // as the kernel allows.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

Thread::Thread() : self_(std::make_shared<std::atomic<Thread*>>(this)) {}

Thread::~Thread() {
  self_->store(nullptr);
  if (!thread_.joinable()) return;
  // A thread cannot join itself, so one destroying its own object is detached.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  Terminate();
  thread_.join();
}

void Thread::Resume() {
  bool expected = false;
  if (!started_.compare_exchange_strong(expected, true)) return;
  thread_ = std::thread(&Thread::Run, this);
}

void Thread::WaitFor() {
  // A join from the thread itself would throw, so it is skipped.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Thread::TerminateAndWait() {
  Terminate();
  WaitFor();
}

void Thread::ApplyPriority() {
  if (priority_ != Priority::TimeCritical) return;
  realtimeGranted_ = RequestRealtimePriority(kRealtimePriority);
}

void Thread::Run() {
  if (!name_.empty()) NameCurrentThread(name_.c_str());
  ApplyPriority();
  try {
    Execute();
  } catch (const std::exception& error) {
    // No exception leaves a thread; the main thread shows it.
    std::string message = error.what();
    if (HasMainDispatcher())
      MainDispatcher().Post([message] { MainDispatcher().ShowError(message); });
  } catch (...) {
  }
  // Read before finished_ is published: once the main thread sees it, the object may go.
  const bool notifyMainThread = onTerminate_ || freeOnTerminate_;
  finished_.store(true);
  if (notifyMainThread && HasMainDispatcher())
    MainDispatcher().Post([self = self_] {
      if (Thread* thread = self->load()) thread->HandleTermination();
    });
}

void Thread::HandleTermination() {
  // While a MainThreadCall is open, its destructor finishes the termination instead.
  if (openCalls_ > 0) {
    terminationPending_ = true;
    return;
  }
  FinishTermination();
}

void Thread::FinishTermination() {
  if (onTerminate_) {
    try {
      onTerminate_();
    } catch (const std::exception& error) {
      MainDispatcher().ShowError(error.what());
    }
  }
  // The deletion comes last, because nothing after it may touch members.
  if (freeOnTerminate_) delete this;
}

Thread::MainThreadCall::MainThreadCall(Thread& thread) : thread_(thread) {
  ++thread_.openCalls_;
}

Thread::MainThreadCall::~MainThreadCall() {
  if (--thread_.openCalls_ == 0 && thread_.terminationPending_) {
    thread_.terminationPending_ = false;
    thread_.FinishTermination();
  }
}

}  // namespace plat
