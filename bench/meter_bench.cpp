// Painting a Tdbmeter against one plain fill of the same W x H pixels, for the
// default 80 x 17 meter and a 1920 x 240 one.
//
// A paint composes the whole picture off-screen (background, segments,
// separators, bevel) and copies it onto the form in one Draw, so it writes
// every pixel of its bitmap once and then reads it and writes it again on
// the form; the fill writes each once. Both sides run
// in batches, alternating, and each keeps its fastest batch, so that a busy
// moment of the machine costs neither side.
//
// Target: the 1920 x 240 paint takes at most 2.5 fills. The small meter's
// ratio is printed for information: at 1360 pixels the fixed costs of a
// paint dominate. The program exits with 1 when the target is missed.

#include "FastestBatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "meter/dbmeter.h"
#include "platform/controls/Form.h"

namespace {

using bench::Batches;

struct TResult {
  double Fill, Paint;
};

TResult Measure(int Width, int Height) {
  controls::TForm Form(nullptr);
  Form.SetBounds(0, 0, Width, Height);
  auto* Meter = new meter::Tdbmeter(&Form);
  Meter->SetParent(&Form);
  Meter->SetBounds(0, 0, Width, Height);
  Meter->setposition(60);
  Meter->Paint(); // the bitmap reaches its size here, as on a form's first paint

  std::vector<std::uint32_t> Pixels(std::size_t(Width) * Height);
  const auto Fill = [&Pixels](int I) {
    std::fill_n(Pixels.data(), Pixels.size(), std::uint32_t(0x00C0C0C0 + (I & 1)));
    benchmark::DoNotOptimize(Pixels.data());
    benchmark::ClobberMemory();
  };
  const auto Paint = [Meter](int) {
    Meter->Paint();
    benchmark::ClobberMemory();
  };

  const auto [FillSeconds, PaintSeconds] = bench::Fastest(Fill, Paint);
  return {FillSeconds, PaintSeconds};
}

bool Report(const char* Name, int Width, int Height, const double* Target) {
  const TResult R = Measure(Width, Height);
  const double Ratio = R.Paint / R.Fill;
  const bool Ok = Target == nullptr || Ratio <= *Target;
  std::printf("%-16s %5d x %-4d fill %9.3f us  paint %9.3f us  %10.0f paints/s  ratio %5.2f", Name, Width, Height,
              R.Fill * 1e6, R.Paint * 1e6, 1 / R.Paint, Ratio);
  if (Target != nullptr) {
    std::printf(" (target <= %.1f)%s", *Target, Ok ? "" : "  MISSED");
  }
  std::printf("\n");
  return Ok;
}

} // namespace

int main() {
  std::printf("meter_bench: Tdbmeter.Paint against one fill of the same pixels, fastest of %d batches each\n", Batches);
  constexpr double LargeTarget = 2.5;
  Report("default meter", 80, 17, nullptr);
  const bool Ok = Report("large meter", 1920, 240, &LargeTarget);
  return Ok ? 0 : 1;
}
