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

#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Form.h"

using namespace sonolog;

namespace {

using bench::Batches;

struct TResult {
  double Fill, Paint;
};

TResult Measure(int Width, int Height) {
  controls::TForm form(nullptr);
  form.SetBounds(0, 0, Width, Height);
  auto* meter = new meter::Tdbmeter(&form);
  meter->SetParent(&form);
  meter->SetBounds(0, 0, Width, Height);
  meter->setposition(60);
  meter->Paint(); // the bitmap reaches its size here, as on a form's first paint

  std::vector<std::uint32_t> pixels(std::size_t(Width) * Height);
  const auto fill = [&pixels](int I) {
    std::fill_n(pixels.data(), pixels.size(), std::uint32_t(0x00C0C0C0 + (I & 1)));
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  };
  const auto paint = [meter](int) {
    meter->Paint();
    benchmark::ClobberMemory();
  };

  const auto [fillSeconds, paintSeconds] = bench::Fastest(fill, paint);
  return {fillSeconds, paintSeconds};
}

bool Report(const char* Name, int Width, int Height, const double* Target) {
  const TResult r = Measure(Width, Height);
  const double ratio = r.Paint / r.Fill;
  const bool ok = Target == nullptr || ratio <= *Target;
  std::printf("%-16s %5d x %-4d fill %9.3f us  paint %9.3f us  %10.0f paints/s  ratio %5.2f", Name, Width, Height,
              r.Fill * 1e6, r.Paint * 1e6, 1 / r.Paint, ratio);
  if (Target != nullptr) {
    std::printf(" (target <= %.1f)%s", *Target, ok ? "" : "  MISSED");
  }
  std::printf("\n");
  return ok;
}

} // namespace

int main() {
  std::printf("meter_bench: Tdbmeter.Paint against one fill of the same pixels, fastest of %d batches each\n", Batches);
  constexpr double largeTarget = 2.5;
  Report("default meter", 80, 17, nullptr);
  const bool ok = Report("large meter", 1920, 240, &largeTarget);
  return ok ? 0 : 1;
}
