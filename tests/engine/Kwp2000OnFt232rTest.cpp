// The worker's KWP2000 connection through the libftdi backend and an emulated FT232R instead of
// the simulated interface: the same bytes reach the simulated ECU and the same answers come back.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "EmulatedFt232r.h"
#include "Kwp2000OnBusSupport.h"
#include "platform/Conversions.h"
#include "platform/FtdiLibusb.h"
#include "platform/Thread.h"

namespace {

// The priorities the README promises: the worker at 40, the threads that carry its bytes at 39.
constexpr int kWorkerFifo = 40;
constexpr int kBytePathFifo = 39;

// The scheduling class of the process's threads by name: "FIFO 40", "OTHER".
using ThreadClasses = std::map<std::string, std::string>;

std::string Fifo(int priority) {
  return "FIFO " + std::to_string(priority);
}

ThreadClasses ClassesOfThreads() {
  ThreadClasses classes;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    const pid_t tid = std::stoi(task.path().filename().string());
    sched_param param{};
    const int policy = sched_getscheduler(tid);
    if (policy < 0 || sched_getparam(tid, &param) != 0) continue;  // the thread has ended
    classes[name] = policy == SCHED_FIFO    ? Fifo(param.sched_priority)
                    : policy == SCHED_OTHER ? "OTHER"
                                            : "policy " + std::to_string(policy);
  }
  return classes;
}

// Whether the system grants this process the worker's priority (root, or an rtprio limit of 40),
// asked on a thread of its own.
bool RealtimeAllowed() {
  static const bool allowed = [] {
    bool granted = false;
    std::thread([&] { granted = plat::RequestRealtimePriority(kWorkerFifo); }).join();
    return granted;
  }();
  return allowed;
}

// The worker at 40 and the threads that carry its bytes (the reader, the timer, the simulated
// lines) just below it where the system grants it; otherwise every thread at the normal class.
ThreadClasses ExpectedClasses(const ThreadClasses& seen) {
  ThreadClasses expected;
  for (const auto& entry : seen)
    expected[entry.first] = "OTHER";
  expected["kline-worker"] = RealtimeAllowed() ? Fifo(kWorkerFifo) : "OTHER";
  for (const char* name : {"kline-reader", "kline-timer", "kline-line"})
    expected[name] = RealtimeAllowed() ? Fifo(kBytePathFifo) : "OTHER";
  return expected;
}

// What one session put on the line and got back.
struct Session {
  std::vector<int> testerBytes;
  std::vector<int> ecuBytes;
  std::vector<int> answers;  // service ids of the answers to the unit of work
  int32_t baudRateAtEnd = 0;
  ThreadClasses threads;  // while the connection is open
};

struct RouteCase {
  const char* name;
  uint8_t initType;
};

class Kwp2000OnFt232r : public Kwp2000OnBus, public ::testing::WithParamInterface<RouteCase> {
 protected:
  // Through the simulated interface, or through libftdi, libusb and the emulated chip.
  void Route(bool emulated) {
    line = emulated ? &chipBus : &simulation.Bus();
    portName = emulated ? "0x" + plat::IntToHex(emulated::Ft232r::kLocationId, 8) : kPortName;
    plat::ftdi::SetActiveLibrary(
        emulated ? static_cast<plat::ftdi::Library*>(&plat::ftdi::LibftdiLibrary::Instance())
                 : &simulation.Ftdi());
  }

  // Connects, reads local data, the identification and the trouble codes at 115200 baud, and
  // stops.
  Session RunSession(uint8_t initType) {
    Session session;
    // The worker times the wake-up pulse from before its break-on request, which emulated USB
    // hands to the chip milliseconds later, more under a sanitizer: when it is held up longer
    // than the break-off, the pulse on the line is shorter than the 25 ms asked for.
    sim::Kwp2000EcuConfig ecu;
    ecu.fastInitLowMinMs = 15;
    EXPECT_TRUE(Connect(initType, ecu));
    if (line == &chipBus) session.threads = AwaitThreadClasses();
    const auto result = Run(List(Step(0x10, {0x81, 0x05}), Step(0x21, {0x01}), Step(0x1A, {0x80}),
                                 Step(0x18, {0x00, 0xFF, 0x00})));
    EXPECT_TRUE(result) << ByteLogText();
    for (int i = 0; result && i < result->ResponseCount(); ++i)
      session.answers.push_back(result->ResponseServiceId(i));
    DeleteResponses();
    EXPECT_TRUE(worker->StopCommunication());
    DeleteResponses();
    if (!WaitFreed()) return session;  // TearDown ends the worker
    for (const LineEvent& event : Events(LineEventKind::TesterByte))
      session.testerBytes.push_back(event.value);
    for (const LineEvent& event : Events(LineEventKind::EcuByte))
      session.ecuBytes.push_back(event.value);
    session.baudRateAtEnd = Bus().CurrentBaudRate();
    worker = nullptr;
    memo.Clear();
    return session;
  }

  // The classes once they are as expected, or after a while: a thread that has not run its first
  // lines yet is waited for.
  static ThreadClasses AwaitThreadClasses() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      ThreadClasses classes = ClassesOfThreads();
      if (classes == ExpectedClasses(classes) || std::chrono::steady_clock::now() >= deadline)
        return classes;
    }
  }

  sim::KLineBus chipBus;
  emulated::Ft232r chip{chipBus};
};

TEST_P(Kwp2000OnFt232r, TheEcuSeesTheSameBytesAsThroughTheSimulatedInterface) {
  Route(false);
  const Session simulated = RunSession(GetParam().initType);
  ASSERT_EQ(worker, nullptr) << "the worker did not end";
  Route(true);
  const Session emulated = RunSession(GetParam().initType);
  ASSERT_EQ(worker, nullptr) << "the worker did not end";
  EXPECT_EQ(simulated.answers, (std::vector<int>{0x50, 0x61, 0x5A, 0x58}));
  EXPECT_EQ(emulated.answers, simulated.answers);
  EXPECT_EQ(emulated.testerBytes, simulated.testerBytes);
  EXPECT_EQ(emulated.ecuBytes, simulated.ecuBytes);
  EXPECT_NEAR(emulated.baudRateAtEnd, 115200, 115200 / 50);
  EXPECT_FALSE(chip.InterfaceClaimed());
  EXPECT_TRUE(chip.KernelDriverBound());
  EXPECT_EQ(emulated.threads, ExpectedClasses(emulated.threads))
      << "real-time priority " << (RealtimeAllowed() ? "granted" : "refused");
}

INSTANTIATE_TEST_SUITE_P(Initialisations, Kwp2000OnFt232r,
                         ::testing::Values(RouteCase{"Fast", 1}, RouteCase{"FiveBaud", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
