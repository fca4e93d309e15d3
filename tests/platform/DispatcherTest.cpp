/*
 * Checks LoopDispatcher: calls posted from any thread run on the thread that processes them, in
 * post order; Synchronize blocks its caller until the main thread runs the call, or runs it inline
 * when called from the main thread; errors in synchronized calls go to the error display; PumpWait
 * times out; ScopedMainDispatcher nests; and destroying the dispatcher frees queued calls.
 */
#include "platform/Dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "tests/support/TimingSamples.h"

using plat::Event;
using plat::LoopDispatcher;
using plat::WaitResult;
using namespace std::chrono_literals;

TEST(Dispatcher, PostFromAnotherThreadRunsInMainThreadInOrder) {
  LoopDispatcher dispatcher;
  std::vector<int> order;
  std::thread::id ranOn;
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i)
      dispatcher.Post([&, i] {
        order.push_back(i);
        ranOn = std::this_thread::get_id();
      });
  });
  producer.join();
  // ProcessPending returns how many calls it ran, here all 100 posted before it.
  EXPECT_EQ(dispatcher.ProcessPending(), 100);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(Dispatcher, SynchronizeIsServedWhileMainThreadPumpWaits) {
  LoopDispatcher dispatcher;
  Event done;
  std::atomic<bool> ranInMain{false};
  std::thread worker([&] {
    dispatcher.Synchronize([&] { ranInMain = dispatcher.IsMainThread(); });
    done.Set();  // only reached after the main thread ran the call
  });
  // PumpWait serves the worker's synchronized call while waiting; unserved, the worker would stay
  // blocked and the wait would time out after 2000 ms.
  EXPECT_EQ(dispatcher.PumpWait(done, 2000), WaitResult::Signaled);
  worker.join();
  EXPECT_TRUE(ranInMain);
}

TEST(Dispatcher, SynchronizeFromMainThreadRunsAtOnce) {
  LoopDispatcher dispatcher;
  int calls = 0;
  dispatcher.Synchronize([&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(Dispatcher, ErrorInSynchronizedCallGoesToErrorDisplayNotToCaller) {
  LoopDispatcher dispatcher;
  std::vector<std::string> shown;
  dispatcher.SetErrorDisplay([&](const std::string& m) { shown.push_back(m); });
  Event done;
  std::atomic<bool> callerSawError{false};
  std::thread worker([&] {
    try {
      dispatcher.Synchronize([] { throw std::runtime_error("'x' is not a valid integer value"); });
    } catch (...) {
      callerSawError = true;
    }
    done.Set();
  });
  dispatcher.PumpWait(done, 2000);
  worker.join();
  // The worker's Synchronize returns normally, and the message goes only to the error display.
  EXPECT_FALSE(callerSawError);
  EXPECT_EQ(shown, std::vector<std::string>{"'x' is not a valid integer value"});
}

TEST(Dispatcher, PumpWaitTimesOutWithoutCalls) {
  LoopDispatcher dispatcher;
  Event never;
  std::vector<double> waitedMs;
  for (int i = 0; i < 9; ++i) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dispatcher.PumpWait(never, 60), WaitResult::Timeout);
    waitedMs.push_back(timing::MsOf(std::chrono::steady_clock::now() - start));
    EXPECT_GE(waitedMs.back(), 60);
  }
  // Each of the nine waits lasts at least 60 ms, with the median no more than 5 ms over.
  EXPECT_LT(timing::Median(waitedMs), 60 + 5);
}

TEST(Dispatcher, EachServedCallRestartsThePumpWaitTimeout) {
  LoopDispatcher dispatcher;
  Event never;
  std::atomic<bool> stop{false};
  // A call every 30 ms for about 600 ms keeps a 200 ms wait alive well past 200 ms, even when the
  // host holds the poster up for a while.
  std::thread poster([&] {
    for (int i = 0; i < 20 && !stop; ++i) {
      dispatcher.Post([] {});
      std::this_thread::sleep_for(30ms);
    }
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dispatcher.PumpWait(never, 200), WaitResult::Timeout);
  auto elapsed = std::chrono::steady_clock::now() - start;
  stop = true;
  poster.join();
  // The last post comes at about 570 ms (19 × 30), so the wait ends near 770 ms, 200 ms after it;
  // 580 ms still passes if the poster is held up.
  EXPECT_GE(elapsed, 580ms);
}

TEST(Dispatcher, ScopedMainDispatcherInstallsAndRestores) {
  LoopDispatcher outer, inner;
  plat::ScopedMainDispatcher a(outer);
  {
    plat::ScopedMainDispatcher b(inner);
    EXPECT_EQ(&plat::MainDispatcher(), &inner);
  }
  EXPECT_EQ(&plat::MainDispatcher(), &outer);
}

TEST(Dispatcher, ShutdownWithCallsStillQueuedFreesThem) {
  auto payload = std::make_shared<int>(7);
  std::weak_ptr<int> watch = payload;
  {
    LoopDispatcher dispatcher;
    // The queued call holds its own copy of payload, which keeps the int alive after the other
    // copies are reset.
    std::thread poster([&, payload] { dispatcher.Post([payload] {}); });
    poster.join();
    payload.reset();
    EXPECT_FALSE(watch.expired());
  }
  // Destroying the dispatcher destroyed the unrun call and with it the last copy of payload.
  EXPECT_TRUE(watch.expired());
}
