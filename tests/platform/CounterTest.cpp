/*
 * Checks the platform counter: counts are nanoseconds, millisecond conversion truncates (1,999,999
 * counts give 1 ms), two reads never go backwards, PreciseWaitUntil never returns before its
 * target and is late by under 1 ms at the median, a target in the past returns at once, and
 * SleepMs lasts at least its time.
 */
#include "platform/Counter.h"

#include <gtest/gtest.h>

#include "tests/support/TimingSamples.h"

TEST(Counter, MonotonicNanosecondCounts) {
  EXPECT_EQ(plat::CounterFrequency(), 1'000'000'000);
  EXPECT_EQ(plat::MsToCounts(25), 25'000'000);
  EXPECT_EQ(plat::CountsToMs(1'999'999), 1);
  int64_t a = plat::QueryCounter();
  int64_t b = plat::QueryCounter();
  EXPECT_LE(a, b);
}

TEST(Counter, PreciseWaitNeverReturnsEarly) {
  std::vector<double> lateMs;
  for (int round = 0; round < 5; ++round)
    for (int64_t ms : {0, 1, 3, 10}) {
      int64_t target = plat::QueryCounter() + plat::MsToCounts(ms);
      plat::PreciseWaitUntil(target);
      int64_t now = plat::QueryCounter();
      EXPECT_GE(now, target) << ms;
      lateMs.push_back(static_cast<double>(now - target) / 1e6);
    }
  EXPECT_LT(timing::Median(lateMs), 1);
}

TEST(Counter, PastMomentReturnsAtOnce) {
  std::vector<double> waitedMs;
  for (int round = 0; round < 5; ++round) {
    int64_t start = plat::QueryCounter();
    // The target lies 100 ms in the past; the median of five rounds must stay under 1 ms.
    plat::PreciseWaitUntil(start - plat::MsToCounts(100));
    waitedMs.push_back(static_cast<double>(plat::QueryCounter() - start) / 1e6);
  }
  EXPECT_LT(timing::Median(waitedMs), 1);
}

TEST(Counter, SleepLastsAtLeastItsTime) {
  int64_t start = plat::QueryCounter();
  plat::SleepMs(15);
  EXPECT_GE(plat::QueryCounter() - start, plat::MsToCounts(15));
}
