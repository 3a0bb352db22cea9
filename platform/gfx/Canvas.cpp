#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/gfx/FontEngine.h"
#include "platform/rtl/Exceptions.h"

namespace gfx {

void TCanvas::SetSurface(TBitmap* Surface, TPoint Origin, std::optional<TRect> Clip) {
  FSurface = Surface;
  FOrigin = Origin;
  FClip = Clip;
}

TBitmap& TCanvas::CheckedSurface() const {
  if (FSurface == nullptr) {
    throw rtl::EInvalidOperation("The canvas has no surface to draw on");
  }
  return *FSurface;
}

TRect TCanvas::DrawableRect() const {
  const TRect Bounds = CheckedSurface().BoundsRect();
  return FClip ? IntersectRect(Bounds, *FClip) : Bounds;
}

void TCanvas::Fill(std::int64_t Left, std::int64_t Top, std::int64_t Right, std::int64_t Bottom, TColor Color) {
  const TRect Area = DrawableRect();
  // The sums are made in 64 bits so that coordinates near the ends of int
  // cannot wrap into the surface.
  const std::int64_t X1 = std::max<std::int64_t>(Left + FOrigin.X, Area.Left);
  const std::int64_t X2 = std::min<std::int64_t>(Right + FOrigin.X, Area.Right);
  const std::int64_t Y1 = std::max<std::int64_t>(Top + FOrigin.Y, Area.Top);
  const std::int64_t Y2 = std::min<std::int64_t>(Bottom + FOrigin.Y, Area.Bottom);
  if (X1 >= X2 || Y1 >= Y2) {
    return;
  }
  const TColor Pixel = ColorToRGB(Color);
  const std::size_t Stride = std::size_t(FSurface->Width());
  TColor* Row = FSurface->ScanLine(int(Y1)) + X1;
  // Whole rows lie end to end: one run fills them all.
  if (X2 - X1 == std::int64_t(Stride)) {
    std::fill_n(Row, std::size_t(Y2 - Y1) * Stride, Pixel);
    return;
  }
  // A one-pixel column, a vertical line, is stored row by row: a fill of
  // one pixel would spend more on setting up than on its store.
  if (X2 - X1 == 1) {
    for (std::int64_t Y = Y1; Y < Y2; ++Y, Row += Stride) {
      *Row = Pixel;
    }
    return;
  }
  for (std::int64_t Y = Y1; Y < Y2; ++Y, Row += Stride) {
    std::fill_n(Row, X2 - X1, Pixel);
  }
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  const std::int64_t Left = std::min(X1, X2), Right = std::max(X1, X2);
  const std::int64_t Top = std::min(Y1, Y2), Bottom = std::max(Y1, Y2);
  if (Left == Right || Top == Bottom) {
    return;
  }
  const bool Filled = FBrush.Style() == TBrushStyle::bsSolid;
  if (Filled) {
    Fill(Left, Top, Right, Bottom, FBrush.Color());
  }
  if (FPen.Style() == TPenStyle::psClear) {
    return;
  }
  // A border in the colour of the fill would change no pixel.
  if (Filled && ColorToRGB(FPen.Color()) == ColorToRGB(FBrush.Color())) {
    return;
  }
  const std::int64_t W = std::max(1, FPen.Width());
  Fill(Left, Top, Right, std::min(Top + W, Bottom), FPen.Color());
  Fill(Left, std::max(Bottom - W, Top), Right, Bottom, FPen.Color());
  Fill(Left, Top, std::min(Left + W, Right), Bottom, FPen.Color());
  Fill(std::max(Right - W, Left), Top, Right, Bottom, FPen.Color());
}

void TCanvas::FillRect(const TRect& Rect) {
  if (FBrush.Style() == TBrushStyle::bsClear) {
    CheckedSurface();
    return;
  }
  Fill(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, FBrush.Color());
}

void TCanvas::LineTo(int X, int Y) {
  const TPoint From = FPenPos;
  FPenPos = {X, Y};
  const TRect Area = DrawableRect();
  if (FPen.Style() == TPenStyle::psClear) {
    return;
  }
  const std::int64_t W = std::max(1, FPen.Width());
  const std::int64_t Before = (W - 1) / 2; // pixels of a wide pen above and left of the line
  const std::int64_t Dx = std::int64_t(X) - From.X, Dy = std::int64_t(Y) - From.Y;
  const TColor Color = FPen.Color();
  if (Dx == 0 && Dy == 0) {
    return;
  }
  // Horizontal and vertical lines are one run, clipped by Fill. Span gives
  // the first pixel and the one past the last along one axis.
  if (Dx == 0 || Dy == 0) {
    const auto Span = [](std::int64_t A, std::int64_t B) -> std::pair<std::int64_t, std::int64_t> {
      if (B > A) return {A, B};
      if (B < A) return {B + 1, A + 1};
      return {A, A + 1};
    };
    const auto [Left, Right] = Span(From.X, X);
    const auto [Top, Bottom] = Span(From.Y, Y);
    Fill(Left - Before, Top - Before, Right - Before + W - 1, Bottom - Before + W - 1, Color);
    return;
  }
  // Step k of Steps sits on the major axis at From + k and on the minor axis
  // at the pixel nearest the exact line, halves rounded down. Only the steps
  // whose major coordinate can touch the drawable area are visited, so a long
  // line far outside costs nothing.
  const std::int64_t Steps = std::max(std::llabs(Dx), std::llabs(Dy));
  const bool XMajor = std::llabs(Dx) >= std::llabs(Dy);
  const std::int64_t MajorFrom = XMajor ? From.X : From.Y;
  const std::int64_t MinorFrom = XMajor ? From.Y : From.X;
  const std::int64_t MajorSign = (XMajor ? Dx : Dy) > 0 ? 1 : -1;
  const std::int64_t MinorDelta = XMajor ? Dy : Dx;
  // The drawable area along the major axis, in canvas coordinates.
  const std::int64_t AreaLow = XMajor ? std::int64_t(Area.Left) - FOrigin.X : std::int64_t(Area.Top) - FOrigin.Y;
  const std::int64_t AreaHigh = XMajor ? std::int64_t(Area.Right) - FOrigin.X : std::int64_t(Area.Bottom) - FOrigin.Y;
  // The pen square of a pixel at major coordinate m covers m - Before to
  // m - Before + W - 1; it touches the area for m in Low..High.
  const std::int64_t Low = AreaLow - (W - 1 - Before), High = AreaHigh + Before - 1;
  std::int64_t KFirst = 0, KLast = Steps - 1;
  if (MajorSign > 0) {
    KFirst = std::max(KFirst, Low - MajorFrom);
    KLast = std::min(KLast, High - MajorFrom);
  } else {
    KFirst = std::max(KFirst, MajorFrom - High);
    KLast = std::min(KLast, MajorFrom - Low);
  }
  for (std::int64_t K = KFirst; K <= KLast; ++K) {
    const std::int64_t Major = MajorFrom + MajorSign * K;
    // Both factors reach 2^32 on lines between the ends of int, hence 128 bits.
    const __int128 Numerator = __int128(2 * K) * std::llabs(MinorDelta) + Steps - 1;
    const std::int64_t Offset = std::int64_t(Numerator / (2 * __int128(Steps))) * (MinorDelta > 0 ? 1 : -1);
    const std::int64_t Minor = MinorFrom + Offset;
    const std::int64_t PX = XMajor ? Major : Minor, PY = XMajor ? Minor : Major;
    Fill(PX - Before, PY - Before, PX - Before + W, PY - Before + W, Color);
  }
}

void TCanvas::Draw(int X, int Y, const TBitmap& Source) {
  TBitmap& Target = CheckedSurface();
  const TRect Area = DrawableRect();
  const std::int64_t Left = std::int64_t(X) + FOrigin.X, Top = std::int64_t(Y) + FOrigin.Y;
  const std::int64_t X1 = std::max<std::int64_t>(Left, Area.Left);
  const std::int64_t X2 = std::min<std::int64_t>(Left + Source.Width(), Area.Right);
  const std::int64_t Y1 = std::max<std::int64_t>(Top, Area.Top);
  const std::int64_t Y2 = std::min<std::int64_t>(Top + Source.Height(), Area.Bottom);
  if (X1 >= X2 || Y1 >= Y2) {
    return;
  }
  // A bitmap drawn on itself is copied first, so no row is read after it was
  // written.
  std::vector<TColor> Copy;
  const TColor* From = nullptr;
  if (&Source == &Target) {
    Copy.assign(Source.ScanLine(0), Source.ScanLine(0) + std::size_t(Source.Width()) * Source.Height());
  }
  From = Copy.empty() ? Source.ScanLine(int(Y1 - Top)) : Copy.data() + std::size_t(Y1 - Top) * Source.Width();
  From += X1 - Left;
  TColor* To = Target.ScanLine(int(Y1)) + X1;
  const std::size_t Columns = std::size_t(X2 - X1);
  // Whole rows of equally wide bitmaps lie end to end: one copy moves them.
  if (Columns == std::size_t(Source.Width()) && Columns == std::size_t(Target.Width())) {
    std::copy_n(From, Columns * std::size_t(Y2 - Y1), To);
    return;
  }
  for (std::int64_t Row = Y1; Row < Y2; ++Row, From += Source.Width(), To += Target.Width()) {
    std::copy_n(From, Columns, To);
  }
}

namespace {

// Coverage 255 gives exactly Fore, 0 exactly Back; between, each channel is
// Fore * Coverage + Back * (255 - Coverage) divided by 255 and rounded. Red
// and blue are mixed side by side in one word: each product fits in 16 bits,
// and (x + 128 + ((x + 128) >> 8)) >> 8 is x / 255 rounded for such x.
TColor Blend(TColor Back, TColor Fore, unsigned Coverage) {
  if (Coverage == 255) return Fore;
  const unsigned Rest = 255 - Coverage;
  std::uint32_t RB = (Fore & 0xFF00FF) * Coverage + (Back & 0xFF00FF) * Rest + 0x800080;
  RB = ((RB + ((RB >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  std::uint32_t G = (Fore & 0x00FF00) * Coverage + (Back & 0x00FF00) * Rest + 0x008000;
  G = ((G + ((G >> 8) & 0x00FF00)) >> 8) & 0x00FF00;
  return RB | G;
}

} // namespace

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  TBitmap& Target = CheckedSurface();
  detail::TFace& Face = detail::FaceOf(FFont);
  const detail::TTextLayout Layout = Face.Layout(Text, true);
  const std::int64_t Left = X, Top = Y, Right = Left + Layout.Width, Bottom = Top + Face.Ascent + Face.Descent;
  if (FBrush.Style() == TBrushStyle::bsSolid) {
    Fill(Left, Top, Right, Bottom, FBrush.Color());
  }
  // The cell, in surface coordinates, cut to what this canvas may touch.
  const TRect Area = DrawableRect();
  const std::int64_t CellLeft = std::max<std::int64_t>(Left + FOrigin.X, Area.Left);
  const std::int64_t CellRight = std::min<std::int64_t>(Right + FOrigin.X, Area.Right);
  const std::int64_t CellTop = std::max<std::int64_t>(Top + FOrigin.Y, Area.Top);
  const std::int64_t CellBottom = std::min<std::int64_t>(Bottom + FOrigin.Y, Area.Bottom);
  const TColor Color = ColorToRGB(FFont.Color());
  if (CellLeft < CellRight && CellTop < CellBottom) {
    const std::int64_t Baseline = Top + FOrigin.Y + Face.Ascent;
    for (const detail::TPlacedGlyph& Placed : Layout.Glyphs) {
      const detail::TGlyph& Glyph = *Placed.Glyph;
      const std::int64_t GlyphLeft = Left + FOrigin.X + Placed.X + Glyph.Left;
      const std::int64_t GlyphTop = Baseline - Glyph.Top;
      const std::int64_t X1 = std::max(GlyphLeft, CellLeft), X2 = std::min(GlyphLeft + Glyph.Width, CellRight);
      const std::int64_t Y1 = std::max(GlyphTop, CellTop), Y2 = std::min(GlyphTop + Glyph.Rows, CellBottom);
      for (std::int64_t PY = Y1; PY < Y2; ++PY) {
        TColor* Row = Target.ScanLine(int(PY));
        const std::uint8_t* Coverage = Glyph.Coverage.data() + std::size_t(PY - GlyphTop) * std::size_t(Glyph.Width);
        for (std::int64_t PX = X1; PX < X2; ++PX) {
          // Most of a glyph's box is uncovered: those pixels stay as they are.
          if (const unsigned Part = Coverage[PX - GlyphLeft]; Part != 0) {
            Row[PX] = Blend(Row[PX], Color, Part);
          }
        }
      }
    }
  }
  // The lines lie inside the cell, which Fill keeps them to along with the
  // clip rectangle.
  const auto Line = [&](int LineTop, int Thickness) {
    Fill(Left, Top + LineTop, Right, std::min(Top + LineTop + Thickness, Bottom), FFont.Color());
  };
  if ((FFont.Style() & fsUnderline) != 0) {
    Line(Face.UnderlineTop, Face.UnderlineThickness);
  }
  if ((FFont.Style() & fsStrikeOut) != 0) {
    Line(Face.StrikeOutTop, Face.StrikeOutThickness);
  }
  MoveTo(int(std::min<std::int64_t>(Right, INT32_MAX)), Y);
}

int TCanvas::TextWidth(const std::string& Text) { return detail::FaceOf(FFont).Layout(Text, false).Width; }

int TCanvas::TextHeight(const std::string&) {
  const detail::TFace& Face = detail::FaceOf(FFont);
  return Face.Ascent + Face.Descent;
}

TSize TCanvas::TextExtent(const std::string& Text) {
  detail::TFace& Face = detail::FaceOf(FFont);
  return {Face.Layout(Text, false).Width, Face.Ascent + Face.Descent};
}

TColor TCanvas::Pixels(int X, int Y) const {
  const TRect Area = DrawableRect();
  const std::int64_t PX = std::int64_t(X) + FOrigin.X, PY = std::int64_t(Y) + FOrigin.Y;
  if (PX < Area.Left || PX >= Area.Right || PY < Area.Top || PY >= Area.Bottom) {
    return CLR_INVALID;
  }
  return FSurface->ScanLine(int(PY))[PX];
}

void TCanvas::SetPixels(int X, int Y, TColor Color) { Fill(X, Y, std::int64_t(X) + 1, std::int64_t(Y) + 1, Color); }

} // namespace gfx
