// What the timing benchmarks share: a quiet activity log, a load on every core, the spread of a
// set of figures, the share of a core the program and the simulated line take, and a connection
// made the way the window makes it. The threads run at the priorities the program gives them, so
// the figures are the program's.
#pragma once

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ActivityLog.h"
#include "engine/Iso9141Thread2.h"
#include "engine/KwpProtocol.h"
#include "engine/Sequence.h"
#include "engine/Threadlist.h"
#include "platform/Counter.h"
#include "platform/Dispatcher.h"
#include "sim/SimulatedFtdi.h"

namespace bench {

inline double Ms(int64_t counts) {
  return static_cast<double>(counts) / 1e6;
}

// The activity log of a window nobody looks at; it only notes that the worker was freed.
class QuietLog : public TActivityLog {
 public:
  bool WorkerFreed() const { return freed_; }
  void Reset() { freed_ = false; }

 protected:
  void AppendLine(const std::string& line) override {
    if (line == "Thread object freed") freed_ = true;
  }

 private:
  bool freed_ = false;
};

inline double TimespecMs(const timespec& time) {
  return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

// Keeps every core busy while it lives.
class BusyCores {
 public:
  BusyCores() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
    }
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& thread : threads_)
      thread.join();
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

  // The CPU time its threads took so far, in ms: the load's own, not the program's.
  double CpuMs() {
    double ms = 0;
    for (std::thread& thread : threads_) {
      clockid_t clock;
      timespec used{};
      if (pthread_getcpuclockid(thread.native_handle(), &clock) == 0 &&
          clock_gettime(clock, &used) == 0)
        ms += TimespecMs(used);
    }
    return ms;
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// CPU time of the calling thread in ms: what a piece of work costs, whatever else the machine
// runs.
inline double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return TimespecMs(now);
}

// CPU time of the whole process in ms, user and system.
inline double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The id of this process's thread of that name, or 0 when there is none.
inline long ThreadNamed(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) return std::stol(task.path().filename().string());
  }
  return 0;
}

// CPU time of a thread of this process in ms, user and system, from its stat line (in clock
// ticks); nan when it is gone.
inline double TaskCpuMs(long tid) {
  std::string stat;
  std::getline(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/stat"), stat);
  const size_t nameEnd = stat.rfind(')');  // the name may hold blanks
  if (nameEnd == std::string::npos) return NAN;
  std::istringstream fields(stat.substr(nameEnd + 2));
  std::string skipped;
  for (int field = 3; field < 14; ++field)  // from the state up to utime, field 14
    fields >> skipped;
  double userTicks = 0, systemTicks = 0;
  if (!(fields >> userTicks >> systemTicks)) return NAN;
  return (userTicks + systemTicks) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The share of one core, in percent, that the program and the simulated line's thread
// ("kline-line") take from construction to Take: CPU time over wall time. A load the benchmark
// makes itself is not the program's: its time is left out. A line thread that is not there, or
// not the same at both ends, gives nan.
class CoreShares {
 public:
  struct Percent {
    double program = NAN;
    double line = NAN;
  };

  explicit CoreShares(BusyCores* load = nullptr)
      : load_(load),
        startWall_(WallMs()),
        startProgram_(ProgramCpuMs()),
        line_(ThreadNamed(kLineThread)),
        startLine_(TaskCpuMs(line_)) {}

  Percent Take() const {
    const double wallMs = WallMs() - startWall_;
    const double lineMs = ThreadNamed(kLineThread) == line_ ? TaskCpuMs(line_) - startLine_ : NAN;
    return {100 * (ProgramCpuMs() - startProgram_) / wallMs, 100 * lineMs / wallMs};
  }

 private:
  static constexpr const char* kLineThread = "kline-line";

  static double WallMs() { return Ms(plat::QueryCounter()); }
  double ProgramCpuMs() const { return ProcessCpuMs() - (load_ ? load_->CpuMs() : 0); }

  BusyCores* load_;
  double startWall_;
  double startProgram_;
  long line_;
  double startLine_;
};

// One figure as the line "set.name value".
inline void PrintFigure(const char* set, const char* name, double value) {
  std::printf("%s.%s %.3f\n", set, name, value);
}

// The figures of one run as lines "set.name value", after the line "set.completed". A run that
// did not complete measured nothing: its figures print as nan.
class RunFigures {
 public:
  RunFigures(const char* set, bool completed) : set_(set), completed_(completed) {
    PrintFigure(set, "completed", completed);
  }
  ~RunFigures() { std::fflush(stdout); }
  RunFigures(const RunFigures&) = delete;
  RunFigures& operator=(const RunFigures&) = delete;

  void operator()(const char* name, double value) const {
    PrintFigure(set_, name, completed_ ? value : NAN);
  }
  // The shares of a core, as "program_core_percent" and "line_core_percent".
  void Shares(const CoreShares::Percent& cpu) const {
    (*this)("program_core_percent", cpu.program);
    (*this)("line_core_percent", cpu.line);
  }

 private:
  const char* set_;
  bool completed_;
};

// Not a number until measured, so a phase that failed prints nan.
struct Spread {
  double min = NAN;
  double median = NAN;
  double max = NAN;
};

inline Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {NAN, NAN, NAN};
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

// One connection to the simulated ECU, made the way the window makes it: `setUp` creates the
// protocol on the worker and configures both before the start.
class Connection {
 public:
  static constexpr const char* kPortName = "0x00000F11";
  static constexpr uint32_t kWaitMs = 15000;
  using SetUp = std::function<std::unique_ptr<TKwpProtocol>(TIso9141Thread& worker)>;

  Connection(plat::LoopDispatcher& dispatcher, QuietLog& memo, const std::string& logDirectory,
             TTesterProgram program, uint8_t ecuAddress, const SetUp& setUp)
      : dispatcher_(dispatcher), memo_(memo) {
    memo_.Reset();
    if (program == TTesterProgram::Kwp71)
      worker_ = new TIso9141Thread(&memo_, &requests_, &responses_, logDirectory);
    else
      worker_ = new TKwp2000Thread(&memo_, &requests_, &responses_, logDirectory);
    worker_->OpenPort(kPortName, false);
    protocol_ = setUp(*worker_);
    TSmallIntArray keyBytes;
    started_ = worker_->StartCommunication(ecuAddress, keyBytes);
    DeleteResponses();
  }
  ~Connection() {
    if (started_) worker_->StopCommunication();
    DeleteResponses();  // the stop's result, before the worker's end looks at the queue
    dispatcher_.RunUntil([this] { return memo_.WorkerFreed(); }, kWaitMs);
    DeleteResponses();
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Started() const { return started_; }
  const TIso9141Thread& Worker() const { return *worker_; }

  // Runs the list as one unit of work; false when it failed.
  bool Run(std::unique_ptr<TSequenceList> list) {
    if (!worker_->ExecuteSequence(std::move(list))) return false;
    return AwaitResult();
  }
  // Waits for the next result and drops it; false when none came.
  bool AwaitResult() {
    const bool done = dispatcher_.RunUntil(
        [this] { return responses_.Count() > 0 || memo_.WorkerFreed(); }, kWaitMs);
    const bool ok = done && responses_.Count() > 0;
    DeleteResponses();
    return ok;
  }
  // Serves the main thread for a while, dropping the results that come.
  void Idle(uint32_t ms) {
    dispatcher_.RunUntil([] { return false; }, ms);
    DeleteResponses();
  }

 private:
  void DeleteResponses() {
    while (TSequenceObject* object = responses_.PopFirst())
      delete object;
  }

  plat::LoopDispatcher& dispatcher_;
  QuietLog& memo_;
  TCommThreadList requests_;
  TCommThreadList responses_;
  TIso9141Thread* worker_;  // frees itself when it ends
  std::unique_ptr<TKwpProtocol> protocol_;
  bool started_ = false;
};

}  // namespace bench
