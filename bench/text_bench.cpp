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

#include "platform/gfx/Canvas.h"

namespace {

using bench::Batches;

const std::string Caption = "Recording level -12 dB";

bool Report(int Size, const double* Target) {
  gfx::TBitmap Bitmap;
  gfx::TCanvas& Canvas = Bitmap.Canvas();
  Canvas.Font().SetName("DejaVu Sans");
  Canvas.Font().SetSize(Size);
  const gfx::TSize Cell = Canvas.TextExtent(Caption);
  Bitmap.SetSize(Cell.cx, Cell.cy);
  Canvas.TextOut(0, 0, Caption); // the glyphs are made here, before the clock runs

  const auto Fill = [&](int I) {
    Canvas.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
    Canvas.Brush().SetColor(gfx::TColor(0x00C0C0C0 + (I & 1)));
    Canvas.FillRect({0, 0, Cell.cx, Cell.cy});
    benchmark::ClobberMemory();
  };
  const auto Text = [&](int) {
    Canvas.Brush().SetStyle(gfx::TBrushStyle::bsClear);
    Canvas.TextOut(0, 0, Caption);
    benchmark::ClobberMemory();
  };
  const auto Width = [&](int) { benchmark::DoNotOptimize(Canvas.TextWidth(Caption)); };

  const auto [FillSeconds, TextSeconds] = bench::Fastest(Fill, Text);
  const auto [FillAgain, WidthSeconds] = bench::Fastest(Fill, Width);
  const double Ratio = TextSeconds / FillSeconds;
  const bool Ok = Target == nullptr || Ratio <= *Target;
  std::printf("%2d pt %4d x %-3d fill %8.3f us  TextOut %8.3f us (ratio %5.2f)  TextWidth %8.3f us (ratio %5.2f)", Size,
              Cell.cx, Cell.cy, FillSeconds * 1e6, TextSeconds * 1e6, Ratio, WidthSeconds * 1e6,
              WidthSeconds / FillAgain);
  if (Target != nullptr) {
    std::printf(" (target <= %.1f)%s", *Target, Ok ? "" : "  MISSED");
  }
  std::printf("\n");
  return Ok;
}

} // namespace

int main() {
  std::printf("text_bench: TextOut and TextWidth of a %zu-character caption against a fill of its cell, fastest "
              "of %d batches each\n",
              Caption.size(), Batches);
  constexpr double LargeTarget = 8;
  Report(8, nullptr);
  const bool Ok = Report(24, &LargeTarget);
  return Ok ? 0 : 1;
}
