// Continuous reading through a tester's window (offscreen), as the live-data benchmarks drive it:
// the first groups selected and the connection made, then reading until the last group's value
// has reached the grid a number of times, then reading stopped and the connection closed. It notes
// when each group's value reached the grid and the share of a core the program and the simulated
// line took while reading.
#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/WindowBench.h"
#include "measurement/DataSeries.h"
#include "platform/Counter.h"
#include "tester/TesterForm.h"
#include "ui/ListBox.h"

namespace bench {

struct ReadingFigures {
  bool completed = false;                   // every copy shown, the connection lasting
  int64_t start = 0;                        // counter value when continuous reading began
  std::vector<std::vector<int64_t>> shown;  // by group: when each value was in the grid
  CoreShares::Percent cpu;                  // over the reading
};

class LiveReading {
 public:
  // `firstItems`: where each group's first item stands in the chart's item list; the groups are
  // the first ones the window offers, as many as there are first items.
  LiveReading(tester::TesterForm& window, std::vector<int> firstItems)
      : window_(window), firstItems_(std::move(firstItems)), shown_(firstItems_.size()) {}

  // Selects the groups and starts the connection; false when it did not start.
  bool Connect() {
    auto& groups = Find<ui::ListBox>(window_, "ListBoxReadAll");
    for (size_t i = 0; i < firstItems_.size(); ++i)
      groups.SetSelected(static_cast<int>(i), true);
    Click("ButtonSelect");
    Click("ButtonStartComm2000");
    return window_.CommThread() != nullptr;
  }

  // Reads until the last group has been shown `copies` times, then stops reading and closes the
  // connection. `load`, the benchmark's own, is left out of the program's share of a core.
  ReadingFigures Read(size_t copies, BusyCores* load) {
    ReadingFigures figures;
    figures.start = plat::QueryCounter();
    const CoreShares shares(load);
    Click("ButtonToggleReadDataCont1");
    FollowFirstItems();
    const bool allShown = ServeUntil([&] { return shown_.back().size() >= copies; });
    figures.cpu = shares.Take();
    figures.completed = allShown && window_.CommThread() != nullptr;
    if (!figures.completed) PrintLogTail(window_);
    Click("ButtonToggleReadDataCont1");
    ServeUntil([] { return false; }, 1000);  // the copies still in flight
    links_.clear();
    Click("ButtonStopAll");
    ServeUntil([this] { return window_.CommThread() == nullptr; });
    figures.shown.swap(shown_);
    shown_.assign(firstItems_.size(), {});
    return figures;
  }

 private:
  void Click(const char* name) { Find<QAbstractButton>(window_, name).click(); }

  // The first item's point is added just before the grid rows are written, and the time is taken
  // once the main thread is back in its event loop, so the rows are there. The continuous start
  // registers the groups afresh: the chart items' series are new then.
  void FollowFirstItems() {
    const auto& chartItems = Find<ui::ListBox>(window_, "ListBoxItemsChart1");
    for (size_t group = 0; group < firstItems_.size(); ++group) {
      auto* series = reinterpret_cast<TDataSeries*>(chartItems.Object(firstItems_[group]));
      links_.push_back(
          std::make_unique<TDataSourceLink>(*series, [this, group](const TChartPoint&) {
            QTimer::singleShot(0, [this, group] { shown_[group].push_back(plat::QueryCounter()); });
          }));
    }
  }

  tester::TesterForm& window_;
  const std::vector<int> firstItems_;
  std::vector<std::unique_ptr<TDataSourceLink>> links_;
  std::vector<std::vector<int64_t>> shown_;
};

}  // namespace bench
