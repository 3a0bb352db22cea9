/*
 * Opens, sizes and caches FreeType faces for TFont values, and lays out UTF-8 text as glyphs
 * placed along a line. FaceOf reaches one TFontEngine, made on first use. On a cache miss it asks
 * fontconfig for the best file, opens that file with FreeType, sizes it to the height, and
 * measures the cell with its underline and strike-out rows. Each face keeps its glyphs by code
 * point: Layout decodes the text, takes each glyph's advance, renders coverage only when asked,
 * and adds kerning between pairs. When full, either cache is emptied whole, which ends every
 * reference handed out before.
 */
#include "sonolog/platform/gfx/FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

namespace sonolog::gfx::detail {

// The lead byte's high bits give the sequence length and its payload bits; each continuation byte
// (10xxxxxx) then adds six bits. For E2 82 AC: length 3 and code 0x2, then 0x82, then 0x20AC,
// which is at least 0x800 and so valid.
std::u32string DecodeUtf8(std::string_view Text) {
  std::u32string result;
  result.reserve(Text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(Text.data());
  const std::size_t size = Text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      result += char32_t(lead);
      ++i;
      continue;
    }
    int length = 0;
    char32_t code = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, least = 0x10000;
    }
    int taken = 1;
    // Stops at the first byte that is not a continuation, so that byte is decoded on its own: E2
    // 82 41 gives U+FFFD and then 'A'.
    while (length != 0 && taken < length && i + taken < size && (bytes[i + taken] & 0xC0) == 0x80) {
      code = code << 6 | (bytes[i + taken] & 0x3F);
      ++taken;
    }
    // least rejects overlong forms: C0 80 decodes to 0, which is below 0x80. A lead that fits no
    // pattern keeps length 0 and is invalid.
    const bool valid =
        length != 0 && taken == length && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    result += valid ? code : U'\uFFFD';
    i += std::size_t(taken);
  }
  return result;
}

namespace {

// FreeType positions are 26.6 fixed point, 64 units to a pixel. Ceil26(700) is 11 (10.94 px), and
// Round26(672), which is 10.5 px, is also 11.
int Ceil26(FT_Pos Value) { return int((Value + 63) >> 6); }
int Round26(FT_Pos Value) { return int((Value + 32) >> 6); }

class TFreeTypeFace : public TFace {
public:
  // Takes ownership of Face, which the destructor releases. Copying is deleted so that two objects
  // never release the same face.
  TFreeTypeFace(FT_Face Face, bool Embolden, bool Slant) : FFace(Face), FEmbolden(Embolden), FSlant(Slant) {}
  ~TFreeTypeFace() override { FT_Done_Face(FFace); }
  TFreeTypeFace(const TFreeTypeFace&) = delete;
  TFreeTypeFace& operator=(const TFreeTypeFace&) = delete;

  // Reads the size set on the face, so it must run after Open has sized it. Rows count from the
  // top of the cell, and the baseline lies at row Ascent.
  void Measure() {
    const FT_Size_Metrics& metrics = FFace->size->metrics;
    Ascent = std::max(0, Ceil26(metrics.ascender));
    Descent = std::max(0, Ceil26(-metrics.descender));
    // The cell must hold at least one row for the lines drawn in it.
    if (Ascent + Descent == 0) Ascent = 1;
    const int em = std::max<int>(1, FFace->units_per_EM);
    const auto scale = [this, em](int FontUnits) {
      // Converts font units to pixels at the face's pixels per em: with 2048 units and 16 ppem, a
      // thickness of 100 gives lround(0.78) = 1.
      return int(std::lround(double(FontUnits) * FFace->size->metrics.y_ppem / em));
    };
    if (FT_IS_SCALABLE(FFace)) {
      UnderlineThickness = std::max(1, scale(FFace->underline_thickness));
      // underline_position is the line's centre, negative below the baseline.
      UnderlineTop = Ascent - scale(FFace->underline_position) - UnderlineThickness / 2;
    } else {
      UnderlineThickness = 1;
      // Bitmap faces give no underline metrics, so this draws a one-pixel line with one free row
      // below the baseline.
      UnderlineTop = Ascent + 1;
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
      StrikeOutThickness = std::max(1, scale(os2->yStrikeoutSize));
      StrikeOutTop = Ascent - scale(os2->yStrikeoutPosition);
    } else {
      StrikeOutThickness = UnderlineThickness;
      // The line sits a third of the ascent above the baseline: an Ascent of 12 gives row 8.
      StrikeOutTop = Ascent - Ascent / 3;
    }
    const int cell = Ascent + Descent;
    // The cell is at least one row tall, so the clamp range is never inverted.
    UnderlineTop = std::clamp(UnderlineTop, 0, cell - 1);
    StrikeOutTop = std::clamp(StrikeOutTop, 0, cell - 1);
  }

  // The cache is emptied only here, before any glyph is taken. The pointers stored in this result
  // therefore survive the insertions the loop makes, because references into an unordered_map
  // outlive insertion.
  TTextLayout Layout(std::string_view Text, bool Render) override {
    if (FGlyphs.size() >= MaxCachedGlyphs || FBytes >= MaxCachedGlyphBytes) {
      FGlyphs.clear();
      FBytes = 0;
    }
    TTextLayout result;
    const std::u32string codes = DecodeUtf8(Text);
    result.Glyphs.reserve(codes.size());
    const bool kerning = FT_HAS_KERNING(FFace);
    // The pen stays in 26.6 and each X is rounded from it, so rounding errors do not add up. Three
    // advances of 480 (7.5 px) place glyphs at 0, 8 and 15, and Width is 23.
    FT_Pos pen = 0;
    unsigned previous = 0;
    for (const char32_t code : codes) {
      const TGlyph& glyph = GlyphOf(code, Render);
      // Index 0 is the missing glyph, and previous is 0 before the first glyph, so only pairs the
      // face actually has are kerned.
      if (kerning && previous != 0 && glyph.Index != 0) {
        FT_Vector delta{};
        if (FT_Get_Kerning(FFace, previous, glyph.Index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
      }
      result.Glyphs.push_back({&glyph, Round26(pen)});
      pen += glyph.Advance;
      previous = glyph.Index;
    }
    result.Width = std::max(0, Round26(pen));
    return result;
  }

private:
  // Loads the glyph, with the synthetic bold and slant the face needs; false
  // when FreeType cannot.
  bool Load(unsigned Index) {
    if (FT_Load_Glyph(FFace, Index, FT_LOAD_DEFAULT) != 0) return false;
    if (FSlant) FT_GlyphSlot_Oblique(FFace->glyph);
    if (FEmbolden) FT_GlyphSlot_Embolden(FFace->glyph);
    return true;
  }

  // A glyph that cannot be loaded or rendered takes no room or draws
  // nothing, rather than failing the whole text.
  const TGlyph& GlyphOf(char32_t Code, bool Render) {
    // Code points the face lacks or cannot load are cached too, so their failure is not retried on
    // every Layout.
    auto found = FGlyphs.find(Code);
    if (found == FGlyphs.end()) {
      found = FGlyphs.emplace(Code, TGlyph{}).first;
      TGlyph& glyph = found->second;
      glyph.Index = FT_Get_Char_Index(FFace, Code);
      if (Load(glyph.Index)) glyph.Advance = FFace->glyph->advance.x;
    }
    TGlyph& glyph = found->second;
    if (!Render || glyph.Rendered) return glyph;
    // Set before the attempt, so a glyph that fails to render stays empty and is not retried.
    glyph.Rendered = true;
    // The slot holds only the last glyph loaded, which may be a different one by now, so this
    // glyph is loaded again.
    if (!Load(glyph.Index) || FT_Render_Glyph(FFace->glyph, FT_RENDER_MODE_NORMAL) != 0) return glyph;
    const FT_GlyphSlot slot = FFace->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    // Other pixel modes (colour emoji) are not drawn.
    if (!mono && !(bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256)) return glyph;
    glyph.Left = slot->bitmap_left;
    glyph.Top = slot->bitmap_top;
    glyph.Width = int(bitmap.width);
    glyph.Rows = int(bitmap.rows);
    glyph.Coverage.resize(std::size_t(glyph.Width) * std::size_t(glyph.Rows));
    FBytes += glyph.Coverage.size();
    for (int y = 0; y < glyph.Rows; ++y) {
      // pitch is signed and is negative for bitmaps stored bottom up, so the row offset is a
      // signed ptrdiff_t.
      const unsigned char* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
      std::uint8_t* to = glyph.Coverage.data() + std::size_t(y) * std::size_t(glyph.Width);
      if (mono) {
        // Mono rows pack eight pixels into a byte, the leftmost in the top bit: pixel 10 is bit 5
        // of byte 1.
        for (int x = 0; x < glyph.Width; ++x) to[x] = (row[x >> 3] >> (7 - (x & 7)) & 1) != 0 ? 255 : 0;
      } else {
        std::memcpy(to, row, std::size_t(glyph.Width));
      }
    }
    return glyph;
  }

  FT_Face FFace;
  bool FEmbolden;
  bool FSlant;
  std::unordered_map<char32_t, TGlyph> FGlyphs;
  std::size_t FBytes = 0;
};

class TFontEngine {
public:
  TFontEngine() {
    if (FT_Init_FreeType(&FLibrary) != 0) throw EFontError("FreeType could not be started");
  }
  // fontconfig keeps its configuration until told to let it go; letting it go
  // here frees everything at exit, so that leak checks see no leak.
  ~TFontEngine() {
    // Each face's destructor calls FT_Done_Face, which needs the library to still exist, so the
    // faces are released first.
    FFaces.clear();
    FT_Done_FreeType(FLibrary);
    FcFini();
  }
  TFontEngine(const TFontEngine&) = delete;
  TFontEngine& operator=(const TFontEngine&) = delete;

  TFace& FaceOf(const TFont& Font) {
    // A negative and a positive height of the same size are different keys, because Open sizes
    // them differently.
    const int height = Font.Height() == 0 ? DefaultFontHeight : Font.Height();
    const bool bold = (Font.Style() & fsBold) != 0, italic = (Font.Style() & fsItalic) != 0;
    const TKey key{Font.Name(), height, bold, italic};
    if (const auto found = FFaces.find(key); found != FFaces.end()) return *found->second;
    if (FFaces.size() >= MaxCachedFaces) FFaces.clear();
    // Opened before insertion, so a throw from Open leaves nothing in the cache.
    std::unique_ptr<TFreeTypeFace> face = Open(Font.Name(), height, bold, italic);
    return *FFaces.emplace(key, std::move(face)).first->second;
  }

private:
  using TKey = std::tuple<std::string, int, bool, bool>;

  struct TMatch {
    std::string File;
    int Index = 0;
    bool Embolden = false;
    bool Slant = false;
  };

  // fontconfig's best match for the family and style; it answers with some
  // font for any name, and with none only when it knows no font at all.
  static TMatch Match(const std::string& Name, int Height, bool Bold, bool Italic) {
    FcConfig* config = FcConfigGetCurrent();
    if (config == nullptr) throw EFontError("No font configuration could be loaded (fontconfig)");
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, std::abs(Height));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    TMatch match;
    FcChar8* file = nullptr;
    if (found != nullptr && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
      match.File = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(found, FC_INDEX, 0, &match.Index);
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(found, FC_SLANT, 0, &slant);
      // Bold is made up only when the matched file is lighter than demibold, and slant only when
      // it is upright.
      match.Embolden = Bold && weight < FC_WEIGHT_DEMIBOLD;
      match.Slant = Italic && slant == FC_SLANT_ROMAN;
    }
    if (found != nullptr) FcPatternDestroy(found);
    if (match.File.empty())
      throw EFontError("No font is installed: fontconfig found none for '" + Name +
                       "' (install a font package such as fonts-dejavu-core)");
    return match;
  }

  std::unique_ptr<TFreeTypeFace> Open(const std::string& Name, int Height, bool Bold, bool Italic) {
    const TMatch found = Match(Name, Height, Bold, Italic);
    FT_Face face = nullptr;
    if (FT_New_Face(FLibrary, found.File.c_str(), found.Index, &face) != 0)
      throw EFontError("The font file '" + found.File + "' matched for '" + Name + "' cannot be opened");
    // Wrapped at once, so the face is still released if the sizing below throws.
    auto result = std::make_unique<TFreeTypeFace>(face, found.Embolden, found.Slant);
    FT_Error error = 0;
    if (FT_IS_SCALABLE(face)) {
      // A negative height is the em square, a positive one the whole cell,
      // which FreeType calls the real dimension: ascender plus descender.
      FT_Size_RequestRec request{};
      request.type = Height < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_REAL_DIM;
      // A height of 16 requests 1024.
      request.height = FT_Long(std::abs(Height)) * 64;
      error = FT_Request_Size(face, &request);
    } else if (face->num_fixed_sizes > 0) {
      // A bitmap font offers a few sizes: the one nearest the wanted height.
      int best = 0;
      // The nearest height wins, and a tie keeps the earlier size: with sizes 10, 13 and 16 and a
      // wanted 14, the differences 4, 1 and 2 pick 13.
      for (int i = 1; i < face->num_fixed_sizes; ++i)
        if (std::abs(face->available_sizes[i].height - std::abs(Height)) <
            std::abs(face->available_sizes[best].height - std::abs(Height)))
          best = i;
      error = FT_Select_Size(face, best);
    } else {
      error = 1;
    }
    if (error != 0)
      throw EFontError("The font file '" + found.File + "' cannot be set to " + std::to_string(std::abs(Height)) +
                       " pixels");
    // A failure here is ignored, and the face keeps the charmap it had.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    result->Measure();
    return result;
  }

  FT_Library FLibrary = nullptr;
  std::map<TKey, std::unique_ptr<TFreeTypeFace>> FFaces;
};

} // namespace

// The engine is made at the first call and destroyed at exit. If its constructor throws, the next
// call tries again.
TFace& FaceOf(const TFont& Font) {
  static TFontEngine engine;
  return engine.FaceOf(Font);
}

} // namespace sonolog::gfx::detail
