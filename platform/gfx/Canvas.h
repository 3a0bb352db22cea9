#pragma once
// TCanvas: drawing on a surface bitmap with a pen and a brush.
//
// The drawing model:
//   Rectangle(x1, y1, x2, y2) covers the pixels min(x1, x2) <= x < max(x1, x2)
//     and min(y1, y2) <= y < max(y1, y2): corners in any order, the right and
//     bottom edges left out, nothing at all when the x or the y coordinates
//     are equal. The brush fills it; the pen then draws its border on its
//     outermost pixels, as many rings deep as the pen is wide.
//   MoveTo(x, y) sets the pen position. LineTo(x, y) draws from the pen
//     position up to but not including (x, y), then moves the pen there.
//     A pen wider than one pixel draws a square of its width centred on each
//     pixel of the line.
//   Draw(x, y, bitmap) copies the bitmap unchanged, its top-left pixel at
//     (x, y).
//   TextOut(x, y, text) writes UTF-8 text in the font, its character cell's
//     top-left pixel at (x, y): the cell is TextWidth(text) wide (the sum of
//     the glyphs' advances, kerned) and TextHeight(text) high (the font's
//     ascent plus descent, the same for any text, the empty one too). A solid
//     brush first fills the cell; a clear one leaves the background. Each
//     glyph's coverage blends the font colour over the pixels below it, so a
//     fully covered pixel takes exactly the font colour. Underline and
//     strike-out are lines of the font colour across the cell. Nothing is
//     drawn outside the cell: a glyph that reaches beyond its advance (an
//     italic's overhang) is cut at the cell's edge. The pen then moves to
//     (x + TextWidth(text), y), as the platform's TextOut moves it.
//     Measuring needs no surface. A machine without any font raises
//     EFontError (FontEngine.h) on the first text measured or drawn.
//   A pen width of 0 or 1 is a one-pixel pen. A clear pen or brush draws
//     nothing. Colours lose their top byte on the way to a pixel.
//   Nothing is drawn outside the surface or outside the canvas's clip
//   rectangle.
//
// A canvas draws on a surface it does not own. A bitmap's own canvas draws on
// the whole bitmap. A control's canvas is pointed at the part of its parent's
// surface where the control lies: its (0, 0) is the control's top-left pixel
// and its clip rectangle is the control's area. Drawing with no surface raises
// EInvalidOperation.

#include <cstdint>
#include <optional>
#include <string>

#include "sonolog/platform/gfx/Bitmap.h"
#include "sonolog/platform/gfx/Color.h"
#include "sonolog/platform/gfx/Font.h"
#include "sonolog/platform/gfx/Types.h"

namespace sonolog::gfx {

enum class TPenStyle : std::uint8_t { psSolid, psClear };
enum class TBrushStyle : std::uint8_t { bsSolid, bsClear };

class TPen {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  int Width() const { return FWidth; }
  void SetWidth(int Value) { FWidth = Value; }
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value) { FStyle = Value; }

private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = TPenStyle::psSolid;
};

class TBrush {
public:
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value) { FStyle = Value; }

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = TBrushStyle::bsSolid;
};

class TCanvas {
public:
  explicit TCanvas(TBitmap* Surface = nullptr) : FSurface(Surface) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Points the canvas at Surface: canvas point (0, 0) lies on surface pixel
  // Origin, and drawing stays inside Clip (surface pixels) when it is given.
  // Pen, brush, font and pen position are kept.
  void SetSurface(TBitmap* Surface, TPoint Origin = {}, std::optional<TRect> Clip = std::nullopt);
  TBitmap* Surface() const { return FSurface; }

  TPen& Pen() { return FPen; }
  TBrush& Brush() { return FBrush; }
  TFont& Font() { return FFont; }

  void Rectangle(int X1, int Y1, int X2, int Y2);
  // The brush alone, over the pixels of Rect.
  void FillRect(const TRect& Rect);
  void MoveTo(int X, int Y) { FPenPos = {X, Y}; }
  void LineTo(int X, int Y);
  TPoint PenPos() const { return FPenPos; }
  void Draw(int X, int Y, const TBitmap& Source);

  void TextOut(int X, int Y, const std::string& Text);
  int TextWidth(const std::string& Text);
  int TextHeight(const std::string& Text);
  TSize TextExtent(const std::string& Text);

  // A pixel outside the surface or the clip rectangle reads as CLR_INVALID
  // and is not written.
  TColor Pixels(int X, int Y) const;
  void SetPixels(int X, int Y, TColor Color);

private:
  // The surface pixels this canvas may touch, in surface coordinates.
  TRect DrawableRect() const;
  TBitmap& CheckedSurface() const;
  // Fills the canvas pixels Left <= x < Right, Top <= y < Bottom, clipped.
  void Fill(std::int64_t Left, std::int64_t Top, std::int64_t Right, std::int64_t Bottom, TColor Color);

  TBitmap* FSurface;
  TPoint FOrigin;
  std::optional<TRect> FClip;
  TPen FPen;
  TBrush FBrush;
  TFont FFont;
  TPoint FPenPos;
};

} // namespace sonolog::gfx
