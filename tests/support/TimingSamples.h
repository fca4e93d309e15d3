// Statistics of timing samples (in ms) for tests that read times off the bus trace or the
// clock. A host that holds a thread up now and then spoils a few samples, so tests judge the
// bulk of them; a systematic fault moves them all.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace timing {

// A bound on every single sample allows for one host stall of up to this long, with a margin.
inline constexpr double kStallMs = 125;

// A duration of the steady clock in ms.
template <class Rep, class Period>
double MsOf(std::chrono::duration<Rep, Period> duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The value `fraction` of the way up the sorted samples (0: the least, 1: the greatest), taking
// the lower of two neighbours; 0 without samples.
inline double Percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  const auto at = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1));
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                   samples.end());
  return samples[at];
}

// The lower median: of an even count the smaller middle one, as a stall only lengthens a wait.
inline double Median(const std::vector<double>& samples) {
  return Percentile(samples, 0.5);
}

}  // namespace timing
