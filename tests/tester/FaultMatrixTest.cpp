// Both testers' windows against their simulated ECUs that misbehave: each fault once as it comes,
// once with Stop pressed during it and once with the window closed during it. Every case ends
// with its lines in the activity log, the worker and the port gone and the start controls back
// within a second of the engine ending; the window then connects again.
//
// QUOBRIX_FAULT_REPEAT=N runs every case N times and prints the time back to idle (median,
// worst); the test command runs each case once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kw71/QuobrixKWP71Main.h"
#include "kwp2000/QuobrixKWP2000ProfMain.h"
#include "sim/KLineBus.h"
#include "sim/Kw71Ecu.h"
#include "sim/Kwp2000Ecu.h"
#include "sim/Kwp2000EngineEcu.h"
#include "sim/SimulatedFtdi.h"
#include "tests/support/TesterWindowFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using windowtest::Lines;

enum class Fault {
  SilentFromStart,
  SilentMidSession,
  EchoLost,
  EchoWrong,
  BadCheck,  // a wrong checksum (KWP2000) or a wrong complement (KWP71)
  Truncated,
  LateByte,
  BusyStorm,
  PendingStorm,
  Unplugged,
};

enum class Ending {
  ByItself,  // the engine gives up, or gets through and the user stops afterwards
  Stop,      // Stop pressed while the fault is under way
  Close,     // the window closed while the fault is under way
};

// How a fault plays out in one program.
struct FaultCase {
  Fault fault;
  const char* name;
  bool endsConnection;  // the engine gives up; otherwise the request gets through
  Lines lines;          // what the activity log shows of it: lines, or their beginnings
  int actionAfterMs;    // Stop or close this long after the request
};

// What the matrix needs of a program: its window, its ECU with the faults, a request.
class Program {
 public:
  virtual ~Program() = default;
  virtual const char* Name() const = 0;
  virtual const std::vector<FaultCase>& Cases() const = 0;
  // The shipped definition file the window loads at start.
  virtual const char* DefinitionFile() const = 0;
  virtual std::unique_ptr<tester::TesterForm> Open() = 0;
  // A fresh ECU on the bus, with the fault when it acts from the start.
  virtual void InstallEcu(sim::ScopedSimulation& simulation, const FaultCase* fault) = 0;
  // The ECU's fault on the running session, just before the request.
  virtual void Inject(sim::ScopedSimulation& simulation, const FaultCase& fault) = 0;
  virtual void Request(tester::TesterForm& form) = 0;
};

template <class T>
T& Child(QWidget& form, const char* name) {
  T* control = form.findChild<T*>(name);
  if (!control) throw std::logic_error(std::string("no control ") + name);
  return *control;
}

constexpr int kForever = 1 << 20;

// --- QuobrixKWP2000Prof --------------------------------------------------------------------

class Kwp2000Program final : public Program {
 public:
  const char* Name() const override { return "Kwp2000"; }
  const std::vector<FaultCase>& Cases() const override {
    static const std::vector<FaultCase> cases = {
        {Fault::SilentFromStart,
         "SilentFromStart",
         true,
         {"error rcv wait timeout", "No KeyBytes; Init not OK", "No communication"},
         30},
        {Fault::SilentMidSession,
         "SilentMidSession",
         true,
         {"error rcv wait timeout", "Thread terminated, COM port closed"},
         60},
        {Fault::EchoLost, "EchoLost", true, {"Thread terminated, COM port closed"}, 20},
        {Fault::EchoWrong, "EchoWrong", true, {"Thread terminated, COM port closed"}, 20},
        {Fault::BadCheck, "BadChecksum", false, {"Error in chk rcvd", kAnswerLine}, 20},
        // A short frame or a byte after the inter-byte time fails the attempt without a line;
        // the late byte is dropped before the request goes out again.
        {Fault::Truncated, "Truncated", true, {"Thread terminated, COM port closed"}, 60},
        {Fault::LateByte, "LateByte", false, {kAnswerLine}, 40},
        {Fault::BusyStorm,
         "BusyStorm",
         false,
         {"Error in request : 21 type : 21, Busy - Repeat Request", kAnswerLine},
         2500},
        {Fault::PendingStorm,
         "PendingStorm",
         false,
         {"Error in request : 21 type : 78, Request Correctly Received - Response Pending",
          kAnswerLine},
         300},
        {Fault::Unplugged, "Unplugged", true, {"Thread terminated, COM port closed"}, 10},
    };
    return cases;
  }
  const char* DefinitionFile() const override {
    return TQuobrixKWP2000Form::kDefaultDefinitionFile;
  }
  std::unique_ptr<tester::TesterForm> Open() override {
    auto form = std::make_unique<TQuobrixKWP2000Form>();
    // Each answer is awaited 250 ms, so a silent ECU is given up on quickly.
    Child<QLineEdit>(*form, "EditT2EOffset").setText("-6150");
    Child<QLineEdit>(*form, "MaskEditRDBLI").setText("0x01");
    return form;
  }
  void InstallEcu(sim::ScopedSimulation& simulation, const FaultCase* fault) override {
    sim::Kwp2000EcuConfig config;
    config.pendingDelayMs = 20;
    auto ecu = std::make_unique<sim::Kwp2000Ecu>(config, sim::Kwp2000EngineData());
    if (fault && fault->fault == Fault::SilentFromStart) ecu->Model().InjectSilence(kForever);
    simulation.Bus().SetModel(std::move(ecu));
  }
  void Inject(sim::ScopedSimulation& simulation, const FaultCase& fault) override {
    sim::WithKwp2000Ecu(simulation.Bus(), [&](sim::Kwp2000Ecu& ecu) {
      sim::Kwp2000EcuModel& model = ecu.Model();
      switch (fault.fault) {
        case Fault::SilentMidSession:
          return model.InjectSilence(kForever);
        case Fault::BadCheck:
          return model.InjectBadChecksum(1);
        case Fault::Truncated:
          return model.InjectTruncation(kForever, 1);
        case Fault::LateByte:
          return model.InjectLateByte(1, 2, 60);
        case Fault::BusyStorm:
          return ecu.Services()->QueueNegative(kReadByLocalId, 0x21, kStorm);
        case Fault::PendingStorm:
          return ecu.Services()->QueueNegative(kReadByLocalId, 0x78, kStorm);
        default:
          return;
      }
    });
  }
  void Request(tester::TesterForm& form) override {
    Child<QAbstractButton>(form, "ButtonReadDBLID").click();
  }

 private:
  static constexpr int kStorm = 50;
  static constexpr uint8_t kReadByLocalId = 0x21;
  static constexpr const char* kAnswerLine = "Local ID = 01, Rcvd data : ";
};

// --- QuobrixKWP71 --------------------------------------------------------------------------

class Kw71Program final : public Program {
 public:
  const char* Name() const override { return "Kwp71"; }
  const std::vector<FaultCase>& Cases() const override {
    static const std::vector<FaultCase> cases = {
        {Fault::SilentFromStart, "SilentFromStart", true, {"No KeyBytes; Init not OK"}, 30},
        {Fault::SilentMidSession, "SilentMidSession", true, {kEnded}, 60},
        {Fault::EchoLost, "EchoLost", true, {kEnded}, 20},
        {Fault::EchoWrong, "EchoWrong", true, {kEnded}, 20},
        {Fault::BadCheck, "WrongComplement", true, {kEnded}, 20},
        {Fault::Truncated, "Truncated", true, {kEnded}, 60},
        {Fault::LateByte, "LateByte", false, {kAnswerLine}, 40},
        {Fault::Unplugged, "Unplugged", true, {kEnded}, 10},
    };
    return cases;
  }
  const char* DefinitionFile() const override { return TQuobrixKWP71Form::kDefaultDefinitionFile; }
  std::unique_ptr<tester::TesterForm> Open() override {
    return std::make_unique<TQuobrixKWP71Form>();
  }
  void InstallEcu(sim::ScopedSimulation& simulation, const FaultCase* fault) override {
    auto ecu = std::make_unique<sim::Kw71Ecu>();
    if (fault && fault->fault == Fault::SilentFromStart)
      ecu->Model().Inject({.kind = sim::Kw71Fault::Kind::Silence, .count = kForever});
    simulation.Bus().SetModel(std::move(ecu));
  }
  void Inject(sim::ScopedSimulation& simulation, const FaultCase& fault) override {
    using Kind = sim::Kw71Fault::Kind;
    sim::Kw71Fault injected;
    switch (fault.fault) {
      case Fault::SilentMidSession:
        injected = {.kind = Kind::Silence, .count = kForever};
        break;
      case Fault::BadCheck:
        injected = {.kind = Kind::WrongComplement, .count = kForever, .byteIndex = 1};
        break;
      case Fault::Truncated:
        injected = {.kind = Kind::ShortBlock, .count = kForever, .bytesDropped = 1};
        break;
      case Fault::LateByte:
        injected = {.kind = Kind::LateByte, .count = 1, .byteIndex = 2, .delayMs = 300};
        break;
      default:
        return;
    }
    sim::WithModel<sim::Kw71Ecu>(simulation.Bus(),
                                 [&](sim::Kw71Ecu& ecu) { ecu.Model().Inject(injected); });
  }
  void Request(tester::TesterForm& form) override {
    Child<QAbstractButton>(form, "ButtonReadDTCByStatusNew").click();
  }

 private:
  static constexpr const char* kEnded = "Thread terminated, COM port closed";
  static constexpr const char* kAnswerLine = "DTC: ";
};

// --- the matrix ----------------------------------------------------------------------------

std::vector<Program*> Programs() {
  static Kwp2000Program kwp2000;
  static Kw71Program kw71;
  return {&kwp2000, &kw71};
}

struct MatrixCase {
  Program* program;
  size_t fault;
  Ending ending;
  const FaultCase& Fault() const { return program->Cases()[fault]; }
};

std::vector<MatrixCase> AllCases() {
  std::vector<MatrixCase> cases;
  for (Program* program : Programs())
    for (size_t fault = 0; fault < program->Cases().size(); ++fault)
      for (Ending ending : {Ending::ByItself, Ending::Stop, Ending::Close})
        cases.push_back({program, fault, ending});
  return cases;
}

std::string CaseName(const MatrixCase& c) {
  static const char* const kEndings[] = {"", "_Stop", "_Close"};
  return std::string(c.program->Name()) + "_" + c.Fault().name +
         kEndings[static_cast<int>(c.ending)];
}

void PrintTo(const MatrixCase& c, std::ostream* out) {
  *out << CaseName(c);
}

int Repeats() {
  const char* repeat = std::getenv("QUOBRIX_FAULT_REPEAT");
  return repeat ? std::max(1, std::atoi(repeat)) : 1;
}

double MsSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The window of the case's program; `form` is opened by the run.
class FaultMatrix : public windowtest::TesterWindow<tester::TesterForm>,
                    public ::testing::WithParamInterface<MatrixCase> {
 protected:
  void Serve(int ms) {
    ServeUntil([] { return false; }, ms);
  }
  // A line of the activity log is the text or begins with it.
  bool LoggedStart(const std::string& text) {
    const Lines lines = Log();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.starts_with(text); });
  }
  bool StartControlsEnabled() {
    for (const char* name :
         {"ComboBoxComPort", "CheckBoxSetDTR", "CheckBoxRcvEcho", "ButtonStartComm2000",
          "ButtonStartComplete", "ButtonStopComm2000", "ButtonStopAll"})
      if (!Control(name).isEnabled()) return false;
    return true;
  }
  bool Idle() {
    return form->CommThread() == nullptr && StartControlsEnabled() &&
           !simulation.Ftdi().State().open;
  }
  // Serves until the window is idle; the time from the engine's end (its worker finished, seen
  // here first) to idle, or a negative value when it never came.
  double AwaitIdleAfterEngine(int timeoutMs) {
    std::optional<Clock::time_point> ended;
    const bool idle = ServeUntil(
        [&] {
          if (!ended && (!form->CommThread() || form->CommThread()->Finished()))
            ended = Clock::now();
          return Idle();
        },
        timeoutMs);
    return idle ? MsSince(*ended, Clock::now()) : -1;
  }

  // Starts a connection: the first start connects, since the simulated ECUs take a wake-up that
  // a stalled host holds up.
  bool Connect() {
    Click("ButtonStartComm2000");
    return form->CommThread() && form->CommThread()->IsRunning();
  }

  struct Figures {
    double afterEngineMs = -1;  // back to idle after the engine ended
    double afterActionMs = -1;  // after the request (the fault), the Stop or the close
  };
  Figures RunOnce(const MatrixCase& c);
};

FaultMatrix::Figures FaultMatrix::RunOnce(const MatrixCase& c) {
  Program& program = *c.program;
  const FaultCase& fault = c.Fault();
  simulation.Ftdi().Reset();
  std::filesystem::copy_file(
      std::filesystem::path(QUOBRIX_SOURCE_DIR) / "Def" / program.DefinitionFile(),
      directory.Path() + "Def/" + program.DefinitionFile(),
      std::filesystem::copy_options::overwrite_existing);
  program.InstallEcu(simulation, &fault);
  form = program.Open();
  form->show();
  const bool atStart = fault.fault == Fault::SilentFromStart;

  Clock::time_point actedAt = Clock::now();
  const auto act = [&] {
    actedAt = Clock::now();
    if (c.ending == Ending::Stop) Click("ButtonStopAll");
    if (c.ending == Ending::Close) form->close();
  };
  if (atStart) {
    // Stop is disabled while the start runs; a click on it changes nothing.
    if (c.ending != Ending::ByItself) QTimer::singleShot(fault.actionAfterMs, form.get(), act);
    Click("ButtonStartComm2000");
  } else {
    if (!Connect()) {
      ADD_FAILURE() << "no connection";
      return {};
    }
    Serve(50);
    if (fault.fault == Fault::EchoLost) simulation.Bus().InjectEchoFault(sim::EchoFault::Lost);
    if (fault.fault == Fault::EchoWrong) simulation.Bus().InjectEchoFault(sim::EchoFault::Wrong);
    program.Inject(simulation, fault);
    actedAt = Clock::now();
    program.Request(*form);
    if (fault.fault == Fault::Unplugged) simulation.Ftdi().Unplug();
    if (c.ending != Ending::ByItself) {
      Serve(fault.actionAfterMs);
      act();
    }
  }
  if (c.ending == Ending::ByItself && !fault.endsConnection) {
    // The request gets through; the user then stops.
    EXPECT_TRUE(
        ServeUntil([&] { return LoggedStart(fault.lines.back()) || !form->CommThread(); }, 90000));
    actedAt = Clock::now();
    Click("ButtonStopAll");
  }
  Figures figures;
  const double idleMs = AwaitIdleAfterEngine(c.ending == Ending::ByItself ? 60000 : 10000);
  figures.afterEngineMs = idleMs;
  figures.afterActionMs = MsSince(actedAt, Clock::now());
  EXPECT_GE(idleMs, 0) << "never idle";
  EXPECT_LE(idleMs, 1000);
  EXPECT_TRUE(Idle());
  if (c.ending == Ending::ByItself) {
    for (const std::string& line : fault.lines)
      EXPECT_TRUE(LoggedStart(line)) << line;
  }
  if (!atStart) {
    EXPECT_TRUE(Logged("Thread terminated, COM port closed"));
  }
  EXPECT_TRUE(ServeUntil([&] { return Logged("Thread object freed"); }, 2000));
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;

  // Nothing is left behind: the window, unless closed, connects again.
  if (c.ending != Ending::Close) {
    simulation.Ftdi().Plug();
    simulation.Bus().InjectEchoFault(sim::EchoFault::None);
    program.InstallEcu(simulation, nullptr);
    EXPECT_TRUE(Connect()) << "no second connection";
    Click("ButtonStopAll");
    EXPECT_GE(AwaitIdleAfterEngine(5000), 0);
  }
  if (HasFailure()) {
    for (const std::string& line : Log())
      std::printf("  log: %s\n", line.c_str());
  }
  form.reset();
  return figures;
}

int FailureCount() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

TEST_P(FaultMatrix, EndsCleanlyAndIsIdleWithinASecond) {
  const int repeats = Repeats();
  std::vector<double> afterEngine;
  std::vector<double> afterAction;
  for (int i = 0; i < repeats; ++i) {
    const int failures = FailureCount();
    const Figures figures = RunOnce(GetParam());
    if (FailureCount() != failures) continue;
    afterEngine.push_back(figures.afterEngineMs);
    afterAction.push_back(figures.afterActionMs);
  }
  if (repeats > 1 && !afterEngine.empty()) {
    std::sort(afterEngine.begin(), afterEngine.end());
    std::sort(afterAction.begin(), afterAction.end());
    const size_t clean = afterEngine.size();
    std::printf(
        "%-32s clean runs %2zu of %2d  idle after engine end: median %6.1f worst %6.1f ms;"
        "  after fault/Stop/close: median %7.1f worst %7.1f ms\n",
        CaseName(GetParam()).c_str(), clean, repeats, afterEngine[clean / 2], afterEngine.back(),
        afterAction[clean / 2], afterAction.back());
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, FaultMatrix, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace
