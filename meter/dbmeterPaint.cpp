// The meter's picture: bar, separators and bevel, composed in FBitmap and
// copied onto the control in one Draw.

#include <algorithm>
#include <cstddef>

#include "meter/MeterScale.h"
#include "meter/dbmeter.h"
#include "platform/gfx/Canvas.h"

namespace meter {

namespace {

void SetSolid(gfx::TCanvas& Canvas, gfx::TColor Color) {
  Canvas.Pen().SetColor(Color);
  Canvas.Brush().SetColor(Color);
}

} // namespace

void Tdbmeter::Paint() { paint(); }

int Tdbmeter::getlpos(int Total) const {
  const TMeterScale Scale{FCountGreen, FCountYellow, FCountRed, FMaxGreen, FMaxYellow, FMaxRed};
  return LitCount(Scale, FPosition, Total);
}

void Tdbmeter::paint() {
  const int W = Width(), H = Height();
  FBitmap->SetWidth(W);
  FBitmap->SetHeight(H);
  gfx::TCanvas& Offscreen = FBitmap->Canvas();

  // The segment count is summed in 64 bits. A pitch of 0 leaves every
  // segment rectangle empty, so skipping the segments then changes no pixel
  // and saves walking through millions of segments that cannot show.
  const std::int64_t Total = std::int64_t(FCountGreen) + FCountYellow + FCountRed;
  const bool Horizontal = FStyle == Tdbmeterstyle::dsHorizontal;
  const bool Mirrored = FDirection == tdbmeterdirection::ddLeftUp;
  const int S = FSepWidth;
  const int Pitch = Total > 0 ? int((Horizontal ? W : H) / Total) : 0;
  const bool Segments = Total > 0 && Pitch > S && Pitch > 0;
  // Pitch > 0 means Total <= W or H, so it fits in an int.
  const int N = Segments ? int(Total) : 0;
  const int U = Horizontal ? H : W;
  // Rectangles are given along the bar (A) and across it (B); the mirror
  // reflects the coordinates along the bar.
  const auto Along = [&](int A) { return !Mirrored ? A : Horizontal ? kompx(A) : kompy(A); };
  // While FirstRow is set, rectangles are one row high at the top of a
  // horizontal bar: each is then a run of that scan line, clipped to the
  // width, and is stored there directly, since the canvas's checks on every
  // call cost more than the run itself on a small meter.
  gfx::TColor* FirstRow = nullptr;
  const auto Rectangle = [&](int A1, int B1, int A2, int B2, gfx::TColor Color) {
    if (FirstRow != nullptr) {
      const int X1 = Along(A1), X2 = Along(A2);
      const int Left = std::max(std::min(X1, X2), 0), Right = std::min(std::max(X1, X2), W);
      if (Left < Right) {
        std::fill_n(FirstRow + Left, Right - Left, gfx::ColorToRGB(Color));
      }
      return;
    }
    SetSolid(Offscreen, Color);
    if (Horizontal) {
      Offscreen.Rectangle(Along(A1), B1, Along(A2), B2);
    } else {
      Offscreen.Rectangle(B1, Along(A1), B2, Along(A2));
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
  const int Across = std::max(U - 1, 0);
  const bool CopyRows = Horizontal && N > 0 && Across > 1;
  const int Drawn = CopyRows ? 1 : Across;
  SetSolid(Offscreen, FSepColor);
  Offscreen.Pen().SetWidth(0);
  Offscreen.Pen().SetStyle(gfx::TPenStyle::psSolid);
  Offscreen.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
  if (CopyRows) {
    FirstRow = FBitmap->ScanLine(0);
  }
  if (N == 0) {
    Offscreen.Rectangle(0, 0, W, H);
  } else {
    Rectangle(-1, 0, 0, Drawn, FSepColor);
    Rectangle(N * Pitch, 0, Horizontal ? W : H, Drawn, FSepColor);
    if (Horizontal) {
      Offscreen.Rectangle(0, Across, W, H);
    } else {
      Offscreen.Rectangle(Across, 0, W, H);
    }
  }

  if (N > 0) {
    int Lit = getlpos(N);
    if (Lit == 0 && FPosition != 0) {
      Lit = 1;
    }
    const std::int64_t GreensAndYellows = std::int64_t(FCountGreen) + FCountYellow;
    for (int I = 1; I <= N; ++I) {
      const bool On = !((I < Lit && FShowJustOne) || I > Lit);
      const int Zone = I > GreensAndYellows ? 3 : I > FCountGreen ? 2 : 1;
      Rectangle((I - 1) * Pitch, 0, I * Pitch, Drawn, FZoneColors[Zone - 1][On ? 1 : 0]);
      if (S >= 1) {
        Rectangle(I * Pitch - S, 0, I * Pitch + 1, Drawn, FSepColor);
      }
    }
  }

  if (CopyRows) {
    // Rows lie end to end, so the copies are made a block of rows at a time:
    // the block grows from row 0 by doubling while it stays small enough for
    // the first-level cache (a short meter is then done in a few copies),
    // and fills the rest of the bar from the bottom up, so that the rows
    // Draw copies first are the ones written last, still in the cache.
    gfx::TColor* const Pixels = FBitmap->ScanLine(0);
    const std::size_t Row = std::size_t(W);
    constexpr std::size_t BlockPixels = 4096;
    int Block = 1;
    while (Block < Across && 2 * std::size_t(Block) * Row <= BlockPixels) {
      const int More = std::min(Block, Across - Block);
      std::copy_n(Pixels, std::size_t(More) * Row, Pixels + std::size_t(Block) * Row);
      Block += More;
    }
    for (int End = Across; End > Block;) {
      const int Start = std::max(Block, End - Block);
      std::copy_n(Pixels, std::size_t(End - Start) * Row, Pixels + std::size_t(Start) * Row);
      End = Start;
    }
  }

  int B = FBevelStyle == controls::bvNone ? 0 : FBevelWidth;
  if (H / 3 < B || W / 3 < B) {
    B = 1;
  }
  if (B > 0) {
    // Raised: light from the top left; every other look with a border
    // (lowered, and bvSpace, which the meter does not tell apart from it)
    // from the bottom right.
    const gfx::TColor ShadeA = FBevelStyle == controls::bvRaised ? gfx::clGray : gfx::clWhite;
    const gfx::TColor ShadeB = FBevelStyle == controls::bvRaised ? gfx::clWhite : gfx::clGray;
    Offscreen.Pen().SetColor(ShadeA);
    for (int K = 0; K < B; ++K) {
      Offscreen.MoveTo(kompx(W), kompy(K));
      Offscreen.LineTo(kompx(K), kompy(K));
      Offscreen.LineTo(kompx(K), kompy(H));
    }
    Offscreen.Pen().SetColor(ShadeB);
    for (int K = 0; K < B; ++K) {
      Offscreen.MoveTo(W, K);
      Offscreen.LineTo(K, K);
      Offscreen.LineTo(K, H - B);
    }
  }

  Canvas().Draw(0, 0, *FBitmap);
}

} // namespace meter
