// Continuous reading of four groups of the shipped definition file (two RAM groups, two ADC
// channels) through the KWP71 tester's window (offscreen) against the simulated KW71 ECU at 4800
// baud: the group values that reached the grid per second, and the share of a core the program
// and the simulated line take while reading. One set of figures on an idle machine, one with
// every core kept busy; each figure is printed as a line "name value".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "bench/BenchSupport.h"
#include "bench/LiveReading.h"
#include "bench/WindowBench.h"
#include "kw71/QuobrixKWP71Main.h"
#include "sim/Kw71Ecu.h"
#include "ui/Application.h"

namespace {

constexpr int kCopies = 30;  // of the four-group list

struct Figures {
  bool completed = false;  // the connection lasted the whole run
  size_t reads = 0;        // group values shown
  double readsPerSecond = 0;
  bench::CoreShares::Percent cpu;
};

class LiveDataBench {
 public:
  LiveDataBench() { simulation_.Bus().SetModel(std::make_unique<sim::Kw71Ecu>()); }

  Figures Measure(bench::BusyCores* load) {
    TQuobrixKWP71Form form;
    bench::LiveReading reading(form, {0, 4, 7, 8});  // item counts 4, 3, 1, 1
    if (!reading.Connect()) return {};
    const bench::ReadingFigures read = reading.Read(kCopies, load);
    Figures figures{read.completed, 0, 0, read.cpu};
    int64_t last = read.start;
    for (const auto& times : read.shown) {
      figures.reads += times.size();
      if (!times.empty()) last = std::max(last, times.back());
    }
    figures.readsPerSecond =
        static_cast<double>(figures.reads) / (bench::Ms(last - read.start) / 1000);
    return figures;
  }

 private:
  sim::ScopedSimulation simulation_;
};

void Print(const char* set, const Figures& figures) {
  const bench::RunFigures line(set, figures.completed);
  line("reads", static_cast<double>(figures.reads));
  line("reads_per_second", figures.readsPerSecond);
  line.Shares(figures.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ui::Application application(argc, argv);
  bench::DefinitionDirectory directory(TQuobrixKWP71Form::kDefaultDefinitionFile);
  LiveDataBench bench;
  Print("idle", bench.Measure(nullptr));
  bench::BusyCores busy;
  Print("loaded", bench.Measure(&busy));
  return 0;
}
