// Timing for the benchmarks: the median of several runs of one step.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace ostrabel::bench {

using Clock = std::chrono::steady_clock;

inline double elapsed_ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `body` `runs` times, each after `setup` (untimed, may be empty), and returns the median
// time of `body` in milliseconds.
inline double median_ms(int runs, const std::function<void()>& setup, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    if (setup) setup();
    const auto start = Clock::now();
    body();
    times.push_back(elapsed_ms(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace ostrabel::bench
