// The meter's picture: bar, separators and bevel, composed in FBitmap and
// copied onto the control in one Draw.

#include <algorithm>
#include <cstddef>

#include "sonolog/meter/MeterScale.h"
#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/gfx/Canvas.h"

namespace sonolog::meter {

namespace {

void SetSolid(gfx::TCanvas& Canvas, gfx::TColor Color) {
  Canvas.Pen().SetColor(Color);
  Canvas.Brush().SetColor(Color);
}

} // namespace

void Tdbmeter::Paint() { paint(); }

int Tdbmeter::getlpos(int Total) const {
  const TMeterScale scale{FCountGreen, FCountYellow, FCountRed, FMaxGreen, FMaxYellow, FMaxRed};
  return LitCount(scale, FPosition, Total);
}

void Tdbmeter::paint() {
  const int w = Width(), h = Height();
  FBitmap->SetWidth(w);
  FBitmap->SetHeight(h);
  gfx::TCanvas& offscreen = FBitmap->Canvas();

  // The segment count is summed in 64 bits. A pitch of 0 leaves every
  // segment rectangle empty, so skipping the segments then changes no pixel
  // and saves walking through millions of segments that cannot show.
  const std::int64_t total = std::int64_t(FCountGreen) + FCountYellow + FCountRed;
  const bool horizontal = FStyle == Tdbmeterstyle::dsHorizontal;
  const bool mirrored = FDirection == tdbmeterdirection::ddLeftUp;
  const int s = FSepWidth;
  const int pitch = total > 0 ? int((horizontal ? w : h) / total) : 0;
  const bool segments = total > 0 && pitch > s && pitch > 0;
  // Pitch > 0 means Total <= w or H, so it fits in an int.
  const int n = segments ? int(total) : 0;
  const int u = horizontal ? h : w;
  // Rectangles are given along the bar (A) and across it (B); the mirror
  // reflects the coordinates along the bar.
  const auto along = [&](int A) { return !mirrored ? A : horizontal ? kompx(A) : kompy(A); };
  // While firstRow is set, rectangles are one row high at the top of a
  // horizontal bar: each is then a run of that scan line, clipped to the
  // width, and is stored there directly, since the canvas's checks on every
  // call cost more than the run itself on a small meter.
  gfx::TColor* firstRow = nullptr;
  const auto rectangle = [&](int A1, int B1, int A2, int B2, gfx::TColor Color) {
    if (firstRow != nullptr) {
      const int x1 = along(A1), x2 = along(A2);
      const int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), w);
      if (left < right) {
        std::fill_n(firstRow + left, right - left, gfx::ColorToRGB(Color));
      }
      return;
    }
    SetSolid(offscreen, Color);
    if (horizontal) {
      offscreen.Rectangle(along(A1), B1, along(A2), B2);
    } else {
      offscreen.Rectangle(B1, along(A1), B2, along(A2));
    }
  };

  // The background. Segments and separators cover every pixel of their run
  // along the bar, 0 to N * Pitch, on all but the last line across it, so
  // the background is filled only around that run: the picture is the same
  // as after filling the whole bitmap first, at one pass over its pixels
  // less. Given through the mirror, the piece before the run, -1 to 0, is
  // the last column or row that a mirrored bar leaves free.
  //
  // A horizontal bar's rows above its last line are all alike, so only the
  // first is drawn here and copied to the others below: the bitmap is then
  // written once, row after row, instead of in tall strips a segment wide.
  const int across = std::max(u - 1, 0);
  const bool copyRows = horizontal && n > 0 && across > 1;
  const int drawn = copyRows ? 1 : across;
  SetSolid(offscreen, FSepColor);
  offscreen.Pen().SetWidth(0);
  offscreen.Pen().SetStyle(gfx::TPenStyle::psSolid);
  offscreen.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
  if (copyRows) {
    firstRow = FBitmap->ScanLine(0);
  }
  if (n == 0) {
    offscreen.Rectangle(0, 0, w, h);
  } else {
    rectangle(-1, 0, 0, drawn, FSepColor);
    rectangle(n * pitch, 0, horizontal ? w : h, drawn, FSepColor);
    if (horizontal) {
      offscreen.Rectangle(0, across, w, h);
    } else {
      offscreen.Rectangle(across, 0, w, h);
    }
  }

  if (n > 0) {
    int lit = getlpos(n);
    if (lit == 0 && FPosition != 0) {
      lit = 1;
    }
    const std::int64_t greensAndYellows = std::int64_t(FCountGreen) + FCountYellow;
    for (int i = 1; i <= n; ++i) {
      const bool on = !((i < lit && FShowJustOne) || i > lit);
      const int zone = i > greensAndYellows ? 3 : i > FCountGreen ? 2 : 1;
      rectangle((i - 1) * pitch, 0, i * pitch, drawn, FZoneColors[zone - 1][on ? 1 : 0]);
      if (s >= 1) {
        rectangle(i * pitch - s, 0, i * pitch + 1, drawn, FSepColor);
      }
    }
  }

  if (copyRows) {
    // Rows lie end to end, so the copies are made a block of rows at a time:
    // the block grows from row 0 by doubling while it stays small enough for
    // the first-level cache (a short meter is then done in a few copies),
    // and fills the rest of the bar from the bottom up, so that the rows
    // Draw copies first are the ones written last, still in the cache.
    gfx::TColor* const pixels = FBitmap->ScanLine(0);
    const std::size_t row = std::size_t(w);
    constexpr std::size_t blockPixels = 4096;
    int block = 1;
    while (block < across && 2 * std::size_t(block) * row <= blockPixels) {
      const int more = std::min(block, across - block);
      std::copy_n(pixels, std::size_t(more) * row, pixels + std::size_t(block) * row);
      block += more;
    }
    for (int end = across; end > block;) {
      const int start = std::max(block, end - block);
      std::copy_n(pixels, std::size_t(end - start) * row, pixels + std::size_t(start) * row);
      end = start;
    }
  }

  int b = FBevelStyle == controls::bvNone ? 0 : FBevelWidth;
  if (h / 3 < b || w / 3 < b) {
    b = 1;
  }
  if (b > 0) {
    // Raised: light from the top left; every other look with a border
    // (lowered, and bvSpace, which the meter does not tell apart from it)
    // from the bottom right.
    const gfx::TColor shadeA = FBevelStyle == controls::bvRaised ? gfx::clGray : gfx::clWhite;
    const gfx::TColor shadeB = FBevelStyle == controls::bvRaised ? gfx::clWhite : gfx::clGray;
    offscreen.Pen().SetColor(shadeA);
    for (int k = 0; k < b; ++k) {
      offscreen.MoveTo(kompx(w), kompy(k));
      offscreen.LineTo(kompx(k), kompy(k));
      offscreen.LineTo(kompx(k), kompy(h));
    }
    offscreen.Pen().SetColor(shadeB);
    for (int k = 0; k < b; ++k) {
      offscreen.MoveTo(w, k);
      offscreen.LineTo(k, k);
      offscreen.LineTo(k, h - b);
    }
  }

  Canvas().Draw(0, 0, *FBitmap);
}

} // namespace sonolog::meter
