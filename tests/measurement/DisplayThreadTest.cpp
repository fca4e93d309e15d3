/*
 * Tests the display thread against a fake status bar that records each panel's text and when it
 * changed, with a loop dispatcher standing in for the main thread. Start stamps the start time and
 * builds the thread from the three events, the handler, the status bar and the dispatcher, and
 * PumpUntil then serves the dispatcher's queued calls on the test thread until a condition holds.
 * The tests check the slice timing of the indicators, when and where the handler runs, how signals
 * fold into passes, error display, and how deletion behaves while waiting, queued or running. The
 * thread member is declared last, so it is destroyed before the events, status bar and dispatcher
 * it uses.
 */
#include "measurement/DisplayThread.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "tests/support/TimingSamples.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps each panel's text and when it last changed.
struct RecordingStatusBar : TStatusBar {
  // changedAt is stamped only when the text differs, so rewriting the same text keeps the old
  // time, while writtenAt logs every write to panel 0, which lets tests measure slice spacing even
  // while the panel stays blank; at() throws for a panel outside 0 to 2.
  void SetPanelText(int panel, const std::string& text) override {
    if (texts.at(panel) != text) changedAt.at(panel) = Clock::now();
    if (panel == 0) writtenAt.push_back(Clock::now());
    texts.at(panel) = text;
    ++writes;
  }
  // Only panels 0 and 1 are compared; panel 2 is ignored.
  bool Shows(const char* snd, const char* rcv) const { return texts[0] == snd && texts[1] == rcv; }

  std::array<std::string, 3> texts;
  // Value-initialised to the clock's epoch, so a panel that never changed reads as long ago.
  std::array<Clock::time_point, 3> changedAt{};
  std::vector<Clock::time_point> writtenAt;  // of panel 0
  int writes = 0;
};

// Aborts the program when a step that must return does not: a deadlock would otherwise hang the
// suite until the test driver's time-out.
class Watchdog {
 public:
  // The watch thread waits up to 5000 ms on done_ and aborts if it is not set by then.
  explicit Watchdog(const char* what)
      : thread_([this, what] {
          if (done_.WaitFor(5000) != plat::WaitResult::Signaled) {
            std::fprintf(stderr, "deadlock: %s did not return\n", what);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    // Set must come before join: otherwise the watch thread would reach its time-out and abort
    // even though the step returned.
    done_.Set();
    thread_.join();
  }

 private:
  // Declared before thread_, so the event exists before the watch thread starts waiting on it.
  plat::Event done_;
  std::thread thread_;
};

// Results queued by a simulated worker; the handler takes them all, as the window's handler does.
struct ResultQueue {
  void Push(int result) {
    std::lock_guard lock(mutex);
    queued.push_back(result);
  }
  std::vector<int> TakeAll() {
    std::lock_guard lock(mutex);
    // The swap happens under the lock, so a result pushed during the call lands in the next
    // TakeAll rather than being lost.
    return std::exchange(queued, {});
  }
  std::mutex mutex;
  std::vector<int> queued;
};

class DisplayThreadTest : public ::testing::Test {
 protected:
  DisplayThreadTest() {
    // Error messages are collected in shown instead of being displayed.
    dispatcher.SetErrorDisplay([this](const std::string& message) { shown.push_back(message); });
  }
  void Start(TDisplayThread::TNotifyEvent handler) {
    started = Clock::now();
    thread = std::make_unique<TDisplayThread>(newData, sendEvent, receiveEvent, std::move(handler),
                                              &status, dispatcher);
  }
  // Returns true once done holds; with a false result the tests stop at their ASSERT.
  bool PumpUntil(const std::function<bool()>& done, uint32_t timeoutMs = 3000) {
    return dispatcher.RunUntil(done, timeoutMs);
  }

  plat::LoopDispatcher dispatcher;
  plat::Event newData, sendEvent, receiveEvent;
  RecordingStatusBar status;
  std::vector<std::string> shown;
  Clock::time_point started;
  std::unique_ptr<TDisplayThread> thread;  // declared last: it goes first
};

// Starts with both panels showing text and no signal, so only the quiet-slice path can blank them.
TEST_F(DisplayThreadTest, QuietSliceBlanksBothPanelsAfterOneSlice) {
  status.texts = {"Snd", "Rcv", ""};
  int calls = 0;
  Start([&](TDisplayThread&) { ++calls; });
  ASSERT_TRUE(PumpUntil([&] { return status.Shows("", ""); }));
  // The 180 ms bound leaves 20 ms under the 200 ms slice to allow for timer granularity.
  EXPECT_GE(status.changedAt[0] - started, 180ms);
  EXPECT_LT(status.changedAt[0] - started, 1500ms);
  // Each quiet slice writes the panels again, one slice after the last time.
  ASSERT_TRUE(PumpUntil([&] { return status.writtenAt.size() >= 10; }));
  std::vector<double> sliceMs;
  for (size_t i = 1; i < status.writtenAt.size(); ++i) {
    sliceMs.push_back(timing::MsOf(status.writtenAt[i] - status.writtenAt[i - 1]));
    EXPECT_GE(sliceMs.back(), 200) << i;
  }
  // The median, not each gap, is bounded above, so a few late wake-ups on a busy host do not fail
  // the test, while every gap must still reach 200 ms.
  EXPECT_LT(timing::Median(sliceMs), 200 + 15);
  EXPECT_EQ(calls, 0);
}

TEST_F(DisplayThreadTest, SignalShowsIndicatorsUntilTheNextQuietSlice) {
  // The same checks run with a handler and with a null one, which must still show and blank the
  // indicators.
  for (bool withHandler : {true, false}) {
    SCOPED_TRACE(withHandler ? "with handler" : "without handler");
    // The previous round's thread has already been reset, so nothing else writes the bar while it
    // is replaced.
    status = RecordingStatusBar();
    int calls = 0;
    bool eventSetInHandler = true, inMainThread = false;
    TDisplayThread* sender = nullptr;
    TDisplayThread::TNotifyEvent handler;
    if (withHandler)
      handler = [&](TDisplayThread& from) {
        ++calls;
        sender = &from;
        eventSetInHandler = newData.IsSet();
        inMainThread = dispatcher.IsMainThread();
        // The handler sees blank panels, so the indicators are written only after it returns.
        EXPECT_TRUE(status.Shows("", "")) << "the indicators follow the handler";
      };
    newData.Set();
    Start(handler);

    ASSERT_TRUE(PumpUntil([&] { return status.Shows("Snd", "Rcv"); }));
    const Clock::time_point shownAt = status.changedAt[0];
    ASSERT_TRUE(PumpUntil([&] { return status.Shows("", ""); }));
    EXPECT_GE(status.changedAt[0] - shownAt, 150ms);
    EXPECT_LT(status.changedAt[0] - shownAt, 1500ms);
    EXPECT_EQ(calls, withHandler ? 1 : 0);
    if (withHandler) {
      EXPECT_EQ(sender, thread.get());
      EXPECT_FALSE(eventSetInHandler) << "the event must be reset before the handler runs";
      EXPECT_TRUE(inMainThread);
    }
    // Destroys this round's thread before the next round builds a new one on the same events.
    thread.reset();
  }
}

TEST_F(DisplayThreadTest, ResultQueuedWhileTheHandlerRunsGetsOneMorePass) {
  ResultQueue queue;
  std::vector<int> handled;
  int calls = 0;
  queue.Push(1);
  newData.Set();
  Start([&](TDisplayThread&) {
    for (int result : queue.TakeAll())
      handled.push_back(result);
    // From the second call on, results are still taken but no worker is started, so exactly one
    // extra signal is raised.
    if (++calls > 1) return;
    std::thread worker([&] {  // queues and signals while this handler still runs
      queue.Push(2);
      newData.Set();
    });
    // The join makes sure the push and the signal both happen before the first call returns.
    worker.join();
  });
  ASSERT_TRUE(PumpUntil([&] { return handled.size() == 2; }));
  EXPECT_EQ(handled, (std::vector<int>{1, 2}));
  EXPECT_EQ(calls, 2);
}

TEST_F(DisplayThreadTest, BurstDuringASlowHandlerIsDrainedCompletely) {
  constexpr int kResults = 40;
  ResultQueue queue;
  std::vector<int> handled;
  int calls = 0;
  Start([&](TDisplayThread&) {
    ++calls;
    for (int result : queue.TakeAll())
      handled.push_back(result);
    std::this_thread::sleep_for(20ms);
  });
  std::thread worker([&] {
    for (int i = 0; i < kResults; ++i) {
      queue.Push(i);
      newData.Set();
      std::this_thread::sleep_for(2ms);
    }
  });
  // The pump starts at once, so handler calls run while the worker is still pushing; the worker is
  // joined only afterwards.
  const bool allHandled = PumpUntil([&] { return handled.size() == kResults; }, 10000);
  worker.join();
  ASSERT_TRUE(allHandled) << handled.size() << " of " << kResults;
  for (int i = 0; i < kResults; ++i)
    EXPECT_EQ(handled[i], i);
  // At 2 ms per push and 20 ms per call, roughly ten results pile up during each call and are
  // taken in one pass.
  EXPECT_LT(calls, kResults) << "signals during a call fold into one more pass";
}

TEST_F(DisplayThreadTest, HandlerErrorIsShownAndLaterSignalsAreHandled) {
  int calls = 0;
  Start([&](TDisplayThread&) {
    // Only the first call throws; its message must reach the error display rather than stop the
    // thread.
    if (++calls == 1) throw plat::EConvertError("'0xZZ' is not a valid integer value");
  });
  newData.Set();
  ASSERT_TRUE(PumpUntil([&] { return shown.size() == 1; }));
  EXPECT_EQ(shown[0], "'0xZZ' is not a valid integer value");
  newData.Set();
  // After the error, the next signal still calls the handler and shows the indicators.
  ASSERT_TRUE(PumpUntil([&] { return calls == 2 && status.Shows("Snd", "Rcv"); }));
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(DisplayThreadTest, DeletingWhileWaitingReturnsWithinAboutOneSlice) {
  Start(nullptr);
  // Two writes mean the first quiet slice has been written, so the thread is waiting for its next
  // slice.
  ASSERT_TRUE(PumpUntil([&] { return status.writes >= 2; }));  // the first slice has passed
  Watchdog watchdog("delete while waiting");
  const auto before = Clock::now();
  thread.reset();
  // A 700 ms bound covers one 200 ms slice with room for a slow host.
  EXPECT_LT(Clock::now() - before, 700ms);
}

TEST_F(DisplayThreadTest, DeletingWhileACallIsQueuedDropsTheCall) {
  int calls = 0;
  newData.Set();
  Start([&](TDisplayThread&) { ++calls; });
  // The main thread serves nothing: the call stays queued while the thread waits for it.
  for (int i = 0; i < 3000 && dispatcher.PendingCount() == 0; ++i)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(dispatcher.PendingCount(), 1);
  {
    Watchdog watchdog("delete with a queued call");
    // The braces release the watchdog before the dropped call is processed.
    thread.reset();
  }
  EXPECT_EQ(dispatcher.ProcessPending(), 1);  // the dropped call runs without touching anything
  EXPECT_EQ(calls, 0);
  // No writes means the quiet slices did not write the bar while nothing was served, and the
  // dropped call wrote nothing either.
  EXPECT_EQ(status.writes, 0);
}

TEST_F(DisplayThreadTest, DeletingFromAnotherThreadWaitsForARunningHandler) {
  plat::Event inHandler;
  // Atomics because the deleter thread and the main thread both touch these flags.
  std::atomic<bool> handlerDone{false}, deleted{false}, handlerDoneAtDelete{false};
  newData.Set();
  Start([&](TDisplayThread&) {
    inHandler.Set();
    std::this_thread::sleep_for(150ms);
    handlerDone = true;
  });
  std::thread deleter([&] {
    inHandler.WaitFor(plat::kInfinite);
    thread.reset();
    handlerDoneAtDelete = handlerDone.load();
    deleted = true;
  });
  // The main thread must keep pumping, because the handler the deleter is waiting on runs here.
  const bool finished = PumpUntil([&] { return deleted.load(); }, 5000);
  deleter.join();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(handlerDoneAtDelete) << "the thread object went while its call was running";
}

}  // namespace
