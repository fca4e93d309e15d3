// Runs timed work from a thread at the worker's real-time priority where the system grants it, so
// that the machine's other work holds it up no more than it holds up the worker it stands for.
#pragma once

#include <functional>
#include <thread>

#include "platform/Thread.h"

namespace timing {

inline void AtWorkerPriority(const std::function<void()>& work) {
  std::thread([&work] {
    plat::RequestRealtimePriority(plat::kRealtimePriority);
    work();
  }).join();
}

}  // namespace timing
