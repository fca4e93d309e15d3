// Transfers of the port on the simulated K-line: echo, the read-interval rule, purge and
// cancellation, and what the bus trace shows of them.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Serialcomm2ftdi.h"
#include "platform/Conversions.h"
#include "platform/Counter.h"
#include "sim/ScriptedResponder.h"
#include "sim/SimulatedFtdi.h"
#include "tests/support/TimingSamples.h"

using plat::ftdi::Overlapped;
using sim::LineEvent;
using sim::LineEventKind;
using sim::ScriptRule;

namespace {

// These tests treat QueryCounter values as nanoseconds, so one millisecond is a million counts;
// dividing by it gives milliseconds.
constexpr double kMs = 1'000'000.0;

// done tells whether the read completed. endedAt is the counter after it completed or was
// cancelled.
struct ReadOutcome {
  bool done = false;
  std::vector<uint8_t> bytes;
  int64_t endedAt = 0;
};

class PortOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simulated device is opened by its location id, written as 0x followed by eight hex
    // digits.
    port_.SetPortName("0x" + plat::IntToHex(sim::SimulatedFtdi::kLocationId, 8));
    port_.Open();
    ASSERT_TRUE(port_.IsOpen());
  }

  void Answer(std::vector<ScriptRule> rules) {
    simulation_.Ftdi().SetModel(std::make_unique<sim::ScriptedResponder>(std::move(rules)));
  }

  // Returns true only when every byte was written, either at once or within a wait of up to 2 s.
  bool Write(std::vector<uint8_t> bytes) {
    Overlapped transfer;
    uint32_t written = 0;
    if (port_.WriteOverlapped(bytes.data(), static_cast<int32_t>(bytes.size()), written, transfer))
      return written == bytes.size();
    return transfer.DoneEvent().WaitFor(2000) == plat::WaitResult::Signaled &&
           port_.GetOverlappedResult(transfer, written, false) && written == bytes.size();
  }

  // A read as the byte transfer does it: wait up to the bound, then cancel.
  ReadOutcome Read(int32_t count, uint32_t boundMs) {
    ReadOutcome outcome;
    std::vector<uint8_t> buffer(static_cast<size_t>(count), 0);
    Overlapped transfer;
    uint32_t received = 0;
    outcome.done = port_.ReadOverlapped(buffer.data(), count, received, transfer);
    if (!outcome.done) {
      if (transfer.DoneEvent().WaitFor(boundMs) == plat::WaitResult::Signaled) {
        outcome.done = port_.GetOverlappedResult(transfer, received, false);
      } else {
        // After a timeout the read is cancelled and its count zeroed, so the outcome has no bytes
        // and done stays false.
        port_.CancelTransfer(transfer);
        received = 0;
      }
    }
    // This is taken after any cancel, so endedAt includes the time the cancel took.
    outcome.endedAt = plat::QueryCounter();
    outcome.bytes.assign(buffer.begin(), buffer.begin() + received);
    return outcome;
  }

  // Returns once the bytes written so far have come back into the receive buffer.
  void AwaitEcho() {
    plat::SleepMs(5);
    simulation_.Bus().Drain();  // the echo is due by now: this waits until it was delivered
  }

  std::vector<LineEvent> Bytes(LineEventKind kind) {
    // Draining first puts events still under way into the trace.
    simulation_.Bus().Drain();
    std::vector<LineEvent> bytes;
    for (const LineEvent& event : simulation_.Bus().Trace())
      if (event.kind == kind) bytes.push_back(event);
    return bytes;
  }

  sim::ScopedSimulation simulation_;
  TCommPort port_;
};

TEST_F(PortOnBus, WrittenBytesComeBackAsEchoAfterTheirWireTime) {
  port_.SetTimeouts(50, 0, 0, 0, 0);
  int64_t start = plat::QueryCounter();
  ASSERT_TRUE(Write({0x81, 0x10, 0xF1}));
  ReadOutcome echo = Read(3, 2000);
  ASSERT_TRUE(echo.done);
  EXPECT_EQ(echo.bytes, (std::vector<uint8_t>{0x81, 0x10, 0xF1}));
  // Three bytes of 10 bits at 10400 baud take 2.88 ms on the wire.
  EXPECT_GE(echo.endedAt - start, static_cast<int64_t>(2.8 * kMs));

  std::vector<LineEvent> sent = Bytes(LineEventKind::TesterByte);
  ASSERT_EQ(sent.size(), 3u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].duration, 10 * 1'000'000'000LL / 10400);
    if (i > 0) {
      EXPECT_EQ(sent[i].time, sent[i - 1].End()) << "bytes follow back to back";
    }
  }
  EXPECT_EQ(sent[0].value, 0x81);
  EXPECT_EQ(sent[2].value, 0xF1);
}

TEST_F(PortOnBus, APartialReadCompletesTheReadIntervalAfterTheLastByte) {
  // After each tester byte 0x01, the script answers with four bytes and no gap between them.
  Answer({{ScriptRule::Trigger::Bytes, {0x01}, {0xA1, 0xA2, 0xA3, 0xA4}, 5, 0}});
  port_.SetTimeouts(30, 0, 0, 0, 0);
  std::vector<double> quietMs;
  // In each of nine rounds, the echo is read first so that the 10-byte read sees only the answer.
  // The trace keeps every round, hence 4 * i ECU bytes. Every quiet time is at least the 30 ms
  // interval, and a median below 34 ms tolerates a single host stall.
  for (size_t i = 1; i <= 9; ++i) {
    ASSERT_TRUE(Write({0x01}));
    ASSERT_EQ(Read(1, 2000).bytes, std::vector<uint8_t>{0x01});
    ReadOutcome answer = Read(10, 3000);
    ASSERT_TRUE(answer.done);
    EXPECT_EQ(answer.bytes, (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4}));
    std::vector<LineEvent> ecu = Bytes(LineEventKind::EcuByte);
    ASSERT_EQ(ecu.size(), 4 * i);
    quietMs.push_back((answer.endedAt - ecu.back().End()) / kMs);
    EXPECT_GE(quietMs.back(), 30);
  }
  EXPECT_LT(timing::Median(quietMs), 30 + 4);
}

TEST_F(PortOnBus, ReadIntervalRestartsWithEveryByte) {
  // Answer bytes 20 ms apart over 140 ms with a 130 ms interval (more than a host stall and the
  // gap): all of them belong to one read.
  const std::vector<uint8_t> answer{0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8};
  Answer({{ScriptRule::Trigger::Bytes, {0x02}, answer, 5, 20}});
  port_.SetTimeouts(130, 0, 0, 0, 0);
  ASSERT_TRUE(Write({0x02}));
  ASSERT_TRUE(Read(1, 2000).done);
  EXPECT_EQ(Read(10, 3000).bytes, answer);
}

TEST_F(PortOnBus, BeforeTheFirstByteAReadStaysPendingUntilTheCallersBound) {
  // The 10 ms interval does not end a read before its first byte; only the caller's 120 ms bound
  // ends it.
  port_.SetTimeouts(10, 0, 0, 0, 0);
  int64_t start = plat::QueryCounter();
  ReadOutcome outcome = Read(4, 120);
  EXPECT_FALSE(outcome.done);
  EXPECT_GE(outcome.endedAt - start, static_cast<int64_t>(120 * kMs));
}

TEST_F(PortOnBus, ACancelledReadLeavesLaterBytesToTheNextRead) {
  // The answer comes 300 ms after the trigger, after the 40 ms read has been cancelled. The next
  // read still receives it, so cancelling drops no later bytes.
  Answer({{ScriptRule::Trigger::Bytes, {0x03}, {0xC1}, 300, 0}});
  port_.SetTimeouts(20, 0, 0, 0, 0);
  ASSERT_TRUE(Write({0x03}));
  ASSERT_TRUE(Read(1, 2000).done);
  EXPECT_FALSE(Read(1, 40).done);  // times out before the answer
  ReadOutcome late = Read(1, 2000);
  ASSERT_TRUE(late.done);
  EXPECT_EQ(late.bytes, std::vector<uint8_t>{0xC1});
}

TEST_F(PortOnBus, MaxDwordIntervalReturnsAtOnceWithWhatIsBuffered) {
  ASSERT_TRUE(Write({0x11, 0x22}));
  AwaitEcho();
  const std::vector<uint8_t> buffered{0x11, 0x22}, none;
  std::vector<double> readMs;
  for (int i = 0; i < 5; ++i) {
    const int64_t start = plat::QueryCounter();
    // Bound 0 never waits, but every read completes at once. The first returns both echo bytes and
    // the later ones return nothing, with a median under 5 ms.
    ReadOutcome outcome = Read(8, 0);
    readMs.push_back((outcome.endedAt - start) / kMs);
    EXPECT_TRUE(outcome.done) << "an empty buffer also returns at once";
    EXPECT_EQ(outcome.bytes, i == 0 ? buffered : none);
  }
  EXPECT_LT(timing::Median(readMs), 5);
}

TEST_F(PortOnBus, PurgeAbortsAPendingReadAndEmptiesTheBuffer) {
  port_.SetTimeouts(20, 0, 0, 0, 0);
  std::vector<uint8_t> buffer(4);
  Overlapped pending;
  uint32_t received = 0;
  // The read stays pending with no byte to receive; Purge then completes it as aborted.
  ASSERT_FALSE(port_.ReadOverlapped(buffer.data(), 4, received, pending));
  port_.Purge();
  ASSERT_EQ(pending.DoneEvent().WaitFor(500), plat::WaitResult::Signaled);
  EXPECT_FALSE(port_.GetOverlappedResult(pending, received, false));
  EXPECT_EQ(plat::ftdi::LastError(), plat::ftdi::kErrorOperationAborted);

  ASSERT_TRUE(Write({0x44}));
  AwaitEcho();
  // The echo arrived before this purge, so the buffer it empties leaves the 60 ms read nothing to
  // get.
  port_.Purge();
  EXPECT_FALSE(Read(1, 60).done) << "the echo was purged";
}

TEST_F(PortOnBus, BreakRtsAndDtrEdgesAreTracedInOrder) {
  port_.SetRTS();
  port_.SetBreak();
  plat::SleepMs(5);
  port_.ClearBreak();
  port_.ClearRTS();
  port_.SetDTR();
  simulation_.Bus().Drain();
  std::vector<std::pair<LineEventKind, int>> edges;
  for (const LineEvent& event : simulation_.Bus().Trace())
    edges.emplace_back(event.kind, event.value);
  std::vector<std::pair<LineEventKind, int>> expected = {{LineEventKind::Rts, 1},
                                                         {LineEventKind::BreakOn, 1},
                                                         {LineEventKind::BreakOff, 0},
                                                         {LineEventKind::Rts, 0},
                                                         {LineEventKind::Dtr, 1}};
  // The trace lists the edges in call order; break on carries 1 and break off carries 0.
  EXPECT_EQ(edges, expected);
}

TEST_F(PortOnBus, AVanishedInterfaceEndsThePendingReadAndFailsLaterCalls) {
  port_.SetTimeouts(20, 0, 0, 0, 0);
  std::vector<uint8_t> buffer(1);
  Overlapped pending;
  uint32_t received = 0;
  ASSERT_FALSE(port_.ReadOverlapped(buffer.data(), 1, received, pending));
  // Unplugging completes the pending read with device-not-connected. After that, writes fail and
  // SetBreak throws, but Close does not.
  simulation_.Ftdi().Unplug();
  ASSERT_EQ(pending.DoneEvent().WaitFor(500), plat::WaitResult::Signaled);
  EXPECT_FALSE(port_.GetOverlappedResult(pending, received, false));
  EXPECT_EQ(plat::ftdi::LastError(), plat::ftdi::kErrorDeviceNotConnected);
  EXPECT_FALSE(Write({0x01}));
  EXPECT_THROW(port_.SetBreak(), ECommError);
  EXPECT_NO_THROW(port_.Close());
}

}  // namespace
