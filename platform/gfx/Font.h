#pragma once
// TFont: the typeface, size, style and colour a canvas writes text with.
//
// Size and Height are one value seen two ways, as on the platform: Height is
// in pixels, negative for the height of the em square (the size a designer
// means) and positive for the height of the whole character cell (ascent plus
// descent); Size is in points at PixelsPerInch (96), Height = -Size * 96 / 72
// rounded, so Size 8 is Height -11. A Height of 0 is the default size.
// A Height beyond MaxFontHeight pixels either way raises ERangeError and
// changes nothing: a size may come from a form file, and one glyph of a huge
// font would take a huge bitmap.
//
// Name is a family name handed to fontconfig, which answers with its best
// match for it; a name it does not know gets the machine's default family, as
// fontconfig decides. Style is a set of fsBold, fsItalic, fsUnderline and
// fsStrikeOut; a family without a bold or italic face gets one made by
// emboldening or slanting the regular one.
//
// A font only stores what it is given; the faces are opened when text is
// measured or drawn (TCanvas::TextOut and its kin). Each change of a value
// calls OnChange, as the platform's font tells its control. A font belongs to
// one owner (a canvas, a control) and is not copied; Assign takes another's
// values, and keeps its own OnChange.

#include <cstdint>
#include <functional>
#include <string>

#include "sonolog/platform/gfx/Color.h"

namespace sonolog::gfx {

// A set of font styles, one bit each, as the platform's TFontStyles.
using TFontStyles = std::uint8_t;
constexpr TFontStyles fsBold = 1 << 0;
constexpr TFontStyles fsItalic = 1 << 1;
constexpr TFontStyles fsUnderline = 1 << 2;
constexpr TFontStyles fsStrikeOut = 1 << 3;

constexpr int PixelsPerInch = 96;
constexpr int MaxFontHeight = 2000;
// The platform's default font: Tahoma at 8 points.
constexpr const char* DefaultFontName = "Tahoma";
constexpr int DefaultFontHeight = -11;

class TFont {
public:
  TFont() = default;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  int Size() const;
  void SetSize(int Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);

  // Takes every value of Source, then calls OnChange once if any differed.
  void Assign(const TFont& Source);

  void SetOnChange(std::function<void()> Value) { FOnChange = std::move(Value); }

private:
  void Changed();

  std::function<void()> FOnChange;
  std::string FName = DefaultFontName;
  int FHeight = DefaultFontHeight;
  TFontStyles FStyle = 0;
  TColor FColor = clWindowText;
};

// The platform's MulDiv: Number * Numerator / Denominator, rounded half away
// from zero.
int MulDiv(int Number, int Numerator, int Denominator);

} // namespace sonolog::gfx
