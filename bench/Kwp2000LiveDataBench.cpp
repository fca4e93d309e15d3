// Continuous reading of four live-data groups through the KWP2000 tester's window (offscreen)
// against the simulated engine ECU: the reads per second as a ratio to the wire limit, the share
// of a core the program and the simulated line take while reading, and the time from a response's
// last byte on the line to its value being in the grid, also counted from the last byte of the
// list's last response, when the worker hands the list over. One set of figures on an idle
// machine, one with every core kept busy; each figure is printed as a line "name value".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/LiveReading.h"
#include "bench/WindowBench.h"
#include "kwp2000/QuobrixKWP2000ProfMain.h"
#include "sim/Kwp2000Ecu.h"
#include "sim/Kwp2000EcuFrame.h"
#include "sim/Kwp2000EngineEcu.h"
#include "ui/Application.h"

namespace {

using bench::Ms;
using bench::Spread;

constexpr int32_t kBaudRate = 10400;
constexpr int kGroups = 4;
constexpr int kCopies = 30;  // of the four-group list

struct Figures {
  bool completed = false;  // the connection lasted the whole run
  int reads = 0;
  double readsPerSecond = 0;
  double rateToWireLimit = 0;
  bench::CoreShares::Percent cpu;
  Spread latencyMs;    // from each answer's last byte
  Spread afterListMs;  // from the last byte of the list's last answer
};

class LiveDataBench {
 public:
  LiveDataBench() {
    simulation_.Bus().SetModel(
        std::make_unique<sim::Kwp2000Ecu>(ecuConfig_, sim::Kwp2000EngineData()));
  }

  Figures Measure(bench::BusyCores* load) {
    TQuobrixKWP2000Form form;
    bench::LiveReading reading(form, {0, 7, 13, 17});  // item counts 7, 6, 4, 4
    if (!reading.Connect()) return {};
    const double p3Ms = form.CommThread()->MinEcu2TesterTime();
    const double p4Ms = form.CommThread()->MinInterByteTime();
    simulation_.Bus().ClearTrace();
    const bench::ReadingFigures read = reading.Read(kCopies, load);
    Figures figures = FiguresOfTrace(p3Ms, p4Ms, read.shown);
    figures.completed = read.completed;
    figures.cpu = read.cpu;
    return figures;
  }

 private:
  Figures FiguresOfTrace(double p3Ms, double p4Ms, const std::vector<std::vector<int64_t>>& shown) {
    simulation_.Bus().Drain();
    const auto trace = simulation_.Bus().Trace();
    const auto requests = sim::Kwp2000FramesOnLine(trace, sim::LineEventKind::TesterByte);
    const auto answers = sim::Kwp2000FramesOnLine(trace, sim::LineEventKind::EcuByte);
    Figures figures;
    const double byteMs = Ms(sim::KLineBus::ByteTimeAt(kBaudRate));
    double wireMs = 0;
    int64_t first = -1, last = 0;
    for (const auto& request : requests) {
      if (request.frame.ServiceId() != 0x21) continue;
      if (first < 0) first = request.start;
      const double bytes = static_cast<double>(request.frame.bytes.size());
      wireMs += bytes * byteMs + (bytes - 1) * p4Ms + ecuConfig_.answerDelayMs + p3Ms;
      ++figures.reads;
    }
    std::map<int, std::vector<int64_t>> answered;  // answer ends by local identifier
    for (const auto& answer : answers) {
      if (answer.frame.ServiceId() != 0x61 || answer.frame.payload.size() < 2) continue;
      wireMs += static_cast<double>(answer.frame.bytes.size()) * byteMs;
      answered[answer.frame.payload[1]].push_back(answer.end);
      last = std::max(last, answer.end);
    }
    wireMs -= p3Ms;  // none after the last answer
    const double actualMs = Ms(last - first);
    figures.readsPerSecond = figures.reads / (actualMs / 1000);
    figures.rateToWireLimit = wireMs / actualMs;

    // The worker hands a list over once all its steps are answered: a group's value waits for
    // the answers to the groups after it in the list, and then for the window.
    std::vector<double> latencies, afterList;
    const auto& listEnds = answered[kGroups];
    for (int group = 0; group < kGroups; ++group) {
      const auto& ends = answered[group + 1];
      const auto& times = shown[group];
      for (size_t i = 0; i < std::min({ends.size(), times.size(), listEnds.size()}); ++i) {
        latencies.push_back(Ms(times[i] - ends[i]));
        afterList.push_back(Ms(times[i] - listEnds[i]));
      }
    }
    figures.latencyMs = bench::SpreadOf(latencies);
    figures.afterListMs = bench::SpreadOf(afterList);
    return figures;
  }

  sim::Kwp2000EcuConfig ecuConfig_;
  sim::ScopedSimulation simulation_;
};

void Print(const char* set, const Figures& figures) {
  const bench::RunFigures line(set, figures.completed);
  line("reads", figures.reads);
  line("reads_per_second", figures.readsPerSecond);
  line("read_rate_to_wire_limit", figures.rateToWireLimit);
  line.Shares(figures.cpu);
  line("latency_median_ms", figures.latencyMs.median);
  line("latency_max_ms", figures.latencyMs.max);
  line("latency_after_list_median_ms", figures.afterListMs.median);
  line("latency_after_list_max_ms", figures.afterListMs.max);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ui::Application application(argc, argv);
  bench::DefinitionDirectory directory("QuobrixKWP2000.def");
  LiveDataBench bench;
  Print("idle", bench.Measure(nullptr));
  bench::BusyCores busy;
  Print("loaded", bench.Measure(&busy));
  return 0;
}
