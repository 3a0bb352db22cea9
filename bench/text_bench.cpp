// Writing a caption on a canvas against filling its text cell with the brush,
// for an 8-point caption and a 24-point one, once with every glyph cached and
// once measuring only (TextWidth).
//
// The fill writes each pixel of the cell once; TextOut lays the text out,
// looks each glyph up in its face's cache and blends its coverage, so its
// cost over the fill is the price of text once the glyphs are made. Both
// sides run in batches, alternating, and each keeps its fastest batch, so
// that a busy moment of the machine costs neither side.
//
// Target: a cached 24-point caption takes at most 8 fills of its cell. The
// other ratios are printed for information. The program exits with 1 when
// the target is missed.

#include "FastestBatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "sonolog/platform/gfx/Canvas.h"

using namespace sonolog;

namespace {

using bench::Batches;

const std::string Caption = "Recording level -12 dB";

bool Report(int Size, const double* Target) {
  gfx::TBitmap bitmap;
  gfx::TCanvas& canvas = bitmap.Canvas();
  canvas.Font().SetName("DejaVu Sans");
  canvas.Font().SetSize(Size);
  const gfx::TSize cell = canvas.TextExtent(Caption);
  bitmap.SetSize(cell.cx, cell.cy);
  canvas.TextOut(0, 0, Caption); // the glyphs are made here, before the clock runs

  const auto fill = [&](int I) {
    canvas.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
    canvas.Brush().SetColor(gfx::TColor(0x00C0C0C0 + (I & 1)));
    canvas.FillRect({0, 0, cell.cx, cell.cy});
    benchmark::ClobberMemory();
  };
  const auto text = [&](int) {
    canvas.Brush().SetStyle(gfx::TBrushStyle::bsClear);
    canvas.TextOut(0, 0, Caption);
    benchmark::ClobberMemory();
  };
  const auto width = [&](int) { benchmark::DoNotOptimize(canvas.TextWidth(Caption)); };

  const auto [fillSeconds, textSeconds] = bench::Fastest(fill, text);
  const auto [fillAgain, widthSeconds] = bench::Fastest(fill, width);
  const double ratio = textSeconds / fillSeconds;
  const bool ok = Target == nullptr || ratio <= *Target;
  std::printf("%2d pt %4d x %-3d fill %8.3f us  TextOut %8.3f us (ratio %5.2f)  TextWidth %8.3f us (ratio %5.2f)", Size,
              cell.cx, cell.cy, fillSeconds * 1e6, textSeconds * 1e6, ratio, widthSeconds * 1e6,
              widthSeconds / fillAgain);
  if (Target != nullptr) {
    std::printf(" (target <= %.1f)%s", *Target, ok ? "" : "  MISSED");
  }
  std::printf("\n");
  return ok;
}

} // namespace

int main() {
  std::printf("text_bench: TextOut and TextWidth of a %zu-character caption against a fill of its cell, fastest "
              "of %d batches each\n",
              Caption.size(), Batches);
  constexpr double largeTarget = 8;
  Report(8, nullptr);
  const bool ok = Report(24, &largeTarget);
  return ok ? 0 : 1;
}
