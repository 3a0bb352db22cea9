#pragma once
// Timing a measured operation against its baseline in one run: both sides run
// in batches of about BatchSeconds, alternating, and each keeps its fastest
// batch, so that a busy moment of the machine costs neither side.

#include <algorithm>
#include <chrono>
#include <utility>

namespace sonolog::bench {

inline constexpr int Batches = 40;
inline constexpr double BatchSeconds = 0.02;

// Seconds per call of Call(0) … Call(Calls - 1).
template <class F>
double TimeBatch(int Calls, F&& Call) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Calls; ++i) {
    Call(i);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / Calls;
}

// Calls per batch so that a batch lasts about BatchSeconds.
template <class F>
int CallsPerBatch(F&& Call) {
  int calls = 1;
  while (TimeBatch(calls, Call) * calls < BatchSeconds / 4 && calls < (1 << 24)) {
    calls *= 2;
  }
  return calls * 4;
}

// The seconds per call of Base and of Measured, each its fastest batch.
template <class A, class B>
std::pair<double, double> Fastest(A&& Base, B&& Measured) {
  const int baseCalls = CallsPerBatch(Base), measuredCalls = CallsPerBatch(Measured);
  double baseSeconds = 1e9, measuredSeconds = 1e9;
  for (int batch = 0; batch < Batches; ++batch) {
    baseSeconds = std::min(baseSeconds, TimeBatch(baseCalls, Base));
    measuredSeconds = std::min(measuredSeconds, TimeBatch(measuredCalls, Measured));
  }
  return {baseSeconds, measuredSeconds};
}

} // namespace sonolog::bench
