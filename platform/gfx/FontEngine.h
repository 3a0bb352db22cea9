#pragma once
// The faces and glyphs behind TFont, over fontconfig and FreeType; used by
// TCanvas only.
//
// Faces are opened once per (name, height, bold, italic) and kept, with the
// glyphs they have loaded, so that drawing the same text again costs no
// file access and no rasterising. Measuring loads only a glyph's advance;
// a glyph is rasterised when it is first drawn, since a large font's bitmaps
// are large. Both caches are bounded: past MaxCachedFaces faces, or
// MaxCachedGlyphs glyphs or MaxCachedGlyphBytes bytes of coverage in one
// face, the cache is emptied and fills again, so that a program cycling
// through sizes or through all of Unicode keeps a bounded memory.
//
// When fontconfig knows no font at all, opening a face raises EFontError
// saying so. Owner thread only, like every other drawing.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sonolog/platform/gfx/Font.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::gfx {

// No font can be found or opened for a TFont.
class EFontError : public rtl::Exception {
public:
  using sonolog::rtl::Exception::Exception;
};

namespace detail {

constexpr std::size_t MaxCachedFaces = 64;
constexpr std::size_t MaxCachedGlyphs = 4096;
constexpr std::size_t MaxCachedGlyphBytes = std::size_t(32) << 20;

// One rendered glyph: an 8-bit coverage map Width x Rows whose top-left pixel
// lies Left pixels right of the pen and Top pixels above the baseline.
struct TGlyph {
  unsigned Index = 0;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Rows = 0;
  std::int64_t Advance = 0; // 26.6 fixed point
  // Whether the coverage map has been made; until then Width and Rows are 0.
  bool Rendered = false;
  std::vector<std::uint8_t> Coverage;
};

// A glyph at its place on a line: X is its pen position in pixels from the
// start of the text.
struct TPlacedGlyph {
  const TGlyph* Glyph;
  int X;
};

struct TTextLayout {
  std::vector<TPlacedGlyph> Glyphs;
  int Width = 0;
};

class TFace {
public:
  virtual ~TFace() = default;
  // Pixels above and below the baseline; their sum is the cell's height.
  int Ascent = 0;
  int Descent = 0;
  // The top rows and thicknesses of the underline and the strike-out line,
  // in pixels from the top of the cell.
  int UnderlineTop = 0;
  int UnderlineThickness = 1;
  int StrikeOutTop = 0;
  int StrikeOutThickness = 1;

  // The glyphs of UTF-8 Text on one line, kerned where the face says so,
  // rendered when Render is set. A byte that starts no valid UTF-8 sequence
  // stands for U+FFFD. The glyphs stay valid until the next Layout.
  virtual TTextLayout Layout(std::string_view Text, bool Render) = 0;
};

// The face of Font, from the cache or opened now. The reference stays valid
// until the next call.
TFace& FaceOf(const TFont& Font);

// The code points of UTF-8 Text; malformed sequences, overlong forms and
// surrogates each become U+FFFD.
std::u32string DecodeUtf8(std::string_view Text);

} // namespace detail
} // namespace sonolog::gfx
