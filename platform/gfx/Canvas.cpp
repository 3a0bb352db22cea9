#include "sonolog/platform/gfx/Canvas.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "sonolog/platform/gfx/FontEngine.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::gfx {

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
  const TRect bounds = CheckedSurface().BoundsRect();
  return FClip ? IntersectRect(bounds, *FClip) : bounds;
}

void TCanvas::Fill(std::int64_t Left, std::int64_t Top, std::int64_t Right, std::int64_t Bottom, TColor Color) {
  const TRect area = DrawableRect();
  // The sums are made in 64 bits so that coordinates near the ends of int
  // cannot wrap into the surface.
  const std::int64_t x1 = std::max<std::int64_t>(Left + FOrigin.X, area.Left);
  const std::int64_t x2 = std::min<std::int64_t>(Right + FOrigin.X, area.Right);
  const std::int64_t y1 = std::max<std::int64_t>(Top + FOrigin.Y, area.Top);
  const std::int64_t y2 = std::min<std::int64_t>(Bottom + FOrigin.Y, area.Bottom);
  if (x1 >= x2 || y1 >= y2) {
    return;
  }
  const TColor pixel = ColorToRGB(Color);
  const std::size_t stride = std::size_t(FSurface->Width());
  TColor* row = FSurface->ScanLine(int(y1)) + x1;
  // Whole rows lie end to end: one run fills them all.
  if (x2 - x1 == std::int64_t(stride)) {
    std::fill_n(row, std::size_t(y2 - y1) * stride, pixel);
    return;
  }
  // A one-pixel column, a vertical line, is stored row by row: a fill of
  // one pixel would spend more on setting up than on its store.
  if (x2 - x1 == 1) {
    for (std::int64_t y = y1; y < y2; ++y, row += stride) {
      *row = pixel;
    }
    return;
  }
  for (std::int64_t y = y1; y < y2; ++y, row += stride) {
    std::fill_n(row, x2 - x1, pixel);
  }
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  const std::int64_t left = std::min(X1, X2), right = std::max(X1, X2);
  const std::int64_t top = std::min(Y1, Y2), bottom = std::max(Y1, Y2);
  if (left == right || top == bottom) {
    return;
  }
  const bool filled = FBrush.Style() == TBrushStyle::bsSolid;
  if (filled) {
    Fill(left, top, right, bottom, FBrush.Color());
  }
  if (FPen.Style() == TPenStyle::psClear) {
    return;
  }
  // A border in the colour of the fill would change no pixel.
  if (filled && ColorToRGB(FPen.Color()) == ColorToRGB(FBrush.Color())) {
    return;
  }
  const std::int64_t w = std::max(1, FPen.Width());
  Fill(left, top, right, std::min(top + w, bottom), FPen.Color());
  Fill(left, std::max(bottom - w, top), right, bottom, FPen.Color());
  Fill(left, top, std::min(left + w, right), bottom, FPen.Color());
  Fill(std::max(right - w, left), top, right, bottom, FPen.Color());
}

void TCanvas::FillRect(const TRect& Rect) {
  if (FBrush.Style() == TBrushStyle::bsClear) {
    CheckedSurface();
    return;
  }
  Fill(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, FBrush.Color());
}

void TCanvas::LineTo(int X, int Y) {
  const TPoint from = FPenPos;
  FPenPos = {X, Y};
  const TRect area = DrawableRect();
  if (FPen.Style() == TPenStyle::psClear) {
    return;
  }
  const std::int64_t w = std::max(1, FPen.Width());
  const std::int64_t before = (w - 1) / 2; // pixels of a wide pen above and left of the line
  const std::int64_t dx = std::int64_t(X) - from.X, dy = std::int64_t(Y) - from.Y;
  const TColor color = FPen.Color();
  if (dx == 0 && dy == 0) {
    return;
  }
  // Horizontal and vertical lines are one run, clipped by Fill. Span gives
  // the first pixel and the one past the last along one axis.
  if (dx == 0 || dy == 0) {
    const auto span = [](std::int64_t A, std::int64_t B) -> std::pair<std::int64_t, std::int64_t> {
      if (B > A) return {A, B};
      if (B < A) return {B + 1, A + 1};
      return {A, A + 1};
    };
    const auto [left, right] = span(from.X, X);
    const auto [top, bottom] = span(from.Y, Y);
    Fill(left - before, top - before, right - before + w - 1, bottom - before + w - 1, color);
    return;
  }
  // Step k of Steps sits on the major axis at From + k and on the minor axis
  // at the pixel nearest the exact line, halves rounded down. Only the steps
  // whose major coordinate can touch the drawable area are visited, so a long
  // line far outside costs nothing.
  const std::int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t majorFrom = xMajor ? from.X : from.Y;
  const std::int64_t minorFrom = xMajor ? from.Y : from.X;
  const std::int64_t majorSign = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const std::int64_t minorDelta = xMajor ? dy : dx;
  // The drawable area along the major axis, in canvas coordinates.
  const std::int64_t areaLow = xMajor ? std::int64_t(area.Left) - FOrigin.X : std::int64_t(area.Top) - FOrigin.Y;
  const std::int64_t areaHigh = xMajor ? std::int64_t(area.Right) - FOrigin.X : std::int64_t(area.Bottom) - FOrigin.Y;
  // The pen square of a pixel at major coordinate m covers m - Before to
  // m - Before + W - 1; it touches the area for m in Low..High.
  const std::int64_t low = areaLow - (w - 1 - before), high = areaHigh + before - 1;
  std::int64_t kFirst = 0, kLast = steps - 1;
  if (majorSign > 0) {
    kFirst = std::max(kFirst, low - majorFrom);
    kLast = std::min(kLast, high - majorFrom);
  } else {
    kFirst = std::max(kFirst, majorFrom - high);
    kLast = std::min(kLast, majorFrom - low);
  }
  for (std::int64_t k = kFirst; k <= kLast; ++k) {
    const std::int64_t major = majorFrom + majorSign * k;
    // Both factors reach 2^32 on lines between the ends of int, hence 128 bits.
    const __int128 numerator = __int128(2 * k) * std::llabs(minorDelta) + steps - 1;
    const std::int64_t offset = std::int64_t(numerator / (2 * __int128(steps))) * (minorDelta > 0 ? 1 : -1);
    const std::int64_t minor = minorFrom + offset;
    const std::int64_t px = xMajor ? major : minor, py = xMajor ? minor : major;
    Fill(px - before, py - before, px - before + w, py - before + w, color);
  }
}

void TCanvas::Draw(int X, int Y, const TBitmap& Source) {
  TBitmap& target = CheckedSurface();
  const TRect area = DrawableRect();
  const std::int64_t left = std::int64_t(X) + FOrigin.X, top = std::int64_t(Y) + FOrigin.Y;
  const std::int64_t x1 = std::max<std::int64_t>(left, area.Left);
  const std::int64_t x2 = std::min<std::int64_t>(left + Source.Width(), area.Right);
  const std::int64_t y1 = std::max<std::int64_t>(top, area.Top);
  const std::int64_t y2 = std::min<std::int64_t>(top + Source.Height(), area.Bottom);
  if (x1 >= x2 || y1 >= y2) {
    return;
  }
  // A bitmap drawn on itself is copied first, so no row is read after it was
  // written.
  std::vector<TColor> copy;
  const TColor* from = nullptr;
  if (&Source == &target) {
    copy.assign(Source.ScanLine(0), Source.ScanLine(0) + std::size_t(Source.Width()) * Source.Height());
  }
  from = copy.empty() ? Source.ScanLine(int(y1 - top)) : copy.data() + std::size_t(y1 - top) * Source.Width();
  from += x1 - left;
  TColor* to = target.ScanLine(int(y1)) + x1;
  const std::size_t columns = std::size_t(x2 - x1);
  // Whole rows of equally wide bitmaps lie end to end: one copy moves them.
  if (columns == std::size_t(Source.Width()) && columns == std::size_t(target.Width())) {
    std::copy_n(from, columns * std::size_t(y2 - y1), to);
    return;
  }
  for (std::int64_t row = y1; row < y2; ++row, from += Source.Width(), to += target.Width()) {
    std::copy_n(from, columns, to);
  }
}

namespace {

// Coverage 255 gives exactly Fore, 0 exactly Back; between, each channel is
// Fore * Coverage + Back * (255 - Coverage) divided by 255 and rounded. Red
// and blue are mixed side by side in one word: each product fits in 16 bits,
// and (x + 128 + ((x + 128) >> 8)) >> 8 is x / 255 rounded for such x.
TColor Blend(TColor Back, TColor Fore, unsigned Coverage) {
  if (Coverage == 255) return Fore;
  const unsigned rest = 255 - Coverage;
  std::uint32_t rb = (Fore & 0xFF00FF) * Coverage + (Back & 0xFF00FF) * rest + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  std::uint32_t g = (Fore & 0x00FF00) * Coverage + (Back & 0x00FF00) * rest + 0x008000;
  g = ((g + ((g >> 8) & 0x00FF00)) >> 8) & 0x00FF00;
  return rb | g;
}

} // namespace

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  TBitmap& target = CheckedSurface();
  detail::TFace& face = detail::FaceOf(FFont);
  const detail::TTextLayout layout = face.Layout(Text, true);
  const std::int64_t left = X, top = Y, right = left + layout.Width, bottom = top + face.Ascent + face.Descent;
  if (FBrush.Style() == TBrushStyle::bsSolid) {
    Fill(left, top, right, bottom, FBrush.Color());
  }
  // The cell, in surface coordinates, cut to what this canvas may touch.
  const TRect area = DrawableRect();
  const std::int64_t cellLeft = std::max<std::int64_t>(left + FOrigin.X, area.Left);
  const std::int64_t cellRight = std::min<std::int64_t>(right + FOrigin.X, area.Right);
  const std::int64_t cellTop = std::max<std::int64_t>(top + FOrigin.Y, area.Top);
  const std::int64_t cellBottom = std::min<std::int64_t>(bottom + FOrigin.Y, area.Bottom);
  const TColor color = ColorToRGB(FFont.Color());
  if (cellLeft < cellRight && cellTop < cellBottom) {
    const std::int64_t baseline = top + FOrigin.Y + face.Ascent;
    for (const detail::TPlacedGlyph& placed : layout.Glyphs) {
      const detail::TGlyph& glyph = *placed.Glyph;
      const std::int64_t glyphLeft = left + FOrigin.X + placed.X + glyph.Left;
      const std::int64_t glyphTop = baseline - glyph.Top;
      const std::int64_t x1 = std::max(glyphLeft, cellLeft), x2 = std::min(glyphLeft + glyph.Width, cellRight);
      const std::int64_t y1 = std::max(glyphTop, cellTop), y2 = std::min(glyphTop + glyph.Rows, cellBottom);
      for (std::int64_t py = y1; py < y2; ++py) {
        TColor* row = target.ScanLine(int(py));
        const std::uint8_t* coverage = glyph.Coverage.data() + std::size_t(py - glyphTop) * std::size_t(glyph.Width);
        for (std::int64_t px = x1; px < x2; ++px) {
          // Most of a glyph's box is uncovered: those pixels stay as they are.
          if (const unsigned part = coverage[px - glyphLeft]; part != 0) {
            row[px] = Blend(row[px], color, part);
          }
        }
      }
    }
  }
  // The lines lie inside the cell, which Fill keeps them to along with the
  // clip rectangle.
  const auto line = [&](int LineTop, int Thickness) {
    Fill(left, top + LineTop, right, std::min(top + LineTop + Thickness, bottom), FFont.Color());
  };
  if ((FFont.Style() & fsUnderline) != 0) {
    line(face.UnderlineTop, face.UnderlineThickness);
  }
  if ((FFont.Style() & fsStrikeOut) != 0) {
    line(face.StrikeOutTop, face.StrikeOutThickness);
  }
  MoveTo(int(std::min<std::int64_t>(right, INT32_MAX)), Y);
}

int TCanvas::TextWidth(const std::string& Text) { return detail::FaceOf(FFont).Layout(Text, false).Width; }

int TCanvas::TextHeight(const std::string&) {
  const detail::TFace& face = detail::FaceOf(FFont);
  return face.Ascent + face.Descent;
}

TSize TCanvas::TextExtent(const std::string& Text) {
  detail::TFace& face = detail::FaceOf(FFont);
  return {face.Layout(Text, false).Width, face.Ascent + face.Descent};
}

TColor TCanvas::Pixels(int X, int Y) const {
  const TRect area = DrawableRect();
  const std::int64_t px = std::int64_t(X) + FOrigin.X, py = std::int64_t(Y) + FOrigin.Y;
  if (px < area.Left || px >= area.Right || py < area.Top || py >= area.Bottom) {
    return CLR_INVALID;
  }
  return FSurface->ScanLine(int(py))[px];
}

void TCanvas::SetPixels(int X, int Y, TColor Color) { Fill(X, Y, std::int64_t(X) + 1, std::int64_t(Y) + 1, Color); }

} // namespace sonolog::gfx
