#include "platform/gfx/FontEngine.h"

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

namespace gfx::detail {

std::u32string DecodeUtf8(std::string_view Text) {
  std::u32string Result;
  Result.reserve(Text.size());
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Text.data());
  const std::size_t Size = Text.size();
  for (std::size_t I = 0; I < Size;) {
    const unsigned char Lead = Bytes[I];
    if (Lead < 0x80) {
      Result += char32_t(Lead);
      ++I;
      continue;
    }
    int Length = 0;
    char32_t Code = 0, Least = 0;
    if ((Lead & 0xE0) == 0xC0) {
      Length = 2, Code = Lead & 0x1F, Least = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
      Length = 3, Code = Lead & 0x0F, Least = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
      Length = 4, Code = Lead & 0x07, Least = 0x10000;
    }
    int Taken = 1;
    while (Length != 0 && Taken < Length && I + Taken < Size && (Bytes[I + Taken] & 0xC0) == 0x80) {
      Code = Code << 6 | (Bytes[I + Taken] & 0x3F);
      ++Taken;
    }
    const bool Valid =
        Length != 0 && Taken == Length && Code >= Least && Code <= 0x10FFFF && !(Code >= 0xD800 && Code <= 0xDFFF);
    Result += Valid ? Code : U'\uFFFD';
    I += std::size_t(Taken);
  }
  return Result;
}

namespace {

int Ceil26(FT_Pos Value) { return int((Value + 63) >> 6); }
int Round26(FT_Pos Value) { return int((Value + 32) >> 6); }

class TFreeTypeFace : public TFace {
public:
  TFreeTypeFace(FT_Face Face, bool Embolden, bool Slant) : FFace(Face), FEmbolden(Embolden), FSlant(Slant) {}
  ~TFreeTypeFace() override { FT_Done_Face(FFace); }
  TFreeTypeFace(const TFreeTypeFace&) = delete;
  TFreeTypeFace& operator=(const TFreeTypeFace&) = delete;

  void Measure() {
    const FT_Size_Metrics& Metrics = FFace->size->metrics;
    Ascent = std::max(0, Ceil26(Metrics.ascender));
    Descent = std::max(0, Ceil26(-Metrics.descender));
    // The cell must hold at least one row for the lines drawn in it.
    if (Ascent + Descent == 0) Ascent = 1;
    const int Em = std::max<int>(1, FFace->units_per_EM);
    const auto Scale = [this, Em](int FontUnits) {
      return int(std::lround(double(FontUnits) * FFace->size->metrics.y_ppem / Em));
    };
    if (FT_IS_SCALABLE(FFace)) {
      UnderlineThickness = std::max(1, Scale(FFace->underline_thickness));
      // underline_position is the line's centre, negative below the baseline.
      UnderlineTop = Ascent - Scale(FFace->underline_position) - UnderlineThickness / 2;
    } else {
      UnderlineThickness = 1;
      UnderlineTop = Ascent + 1;
    }
    const auto* Os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_OS2));
    if (Os2 != nullptr && Os2->version != 0xFFFF && Os2->yStrikeoutSize > 0) {
      StrikeOutThickness = std::max(1, Scale(Os2->yStrikeoutSize));
      StrikeOutTop = Ascent - Scale(Os2->yStrikeoutPosition);
    } else {
      StrikeOutThickness = UnderlineThickness;
      StrikeOutTop = Ascent - Ascent / 3;
    }
    const int Cell = Ascent + Descent;
    UnderlineTop = std::clamp(UnderlineTop, 0, Cell - 1);
    StrikeOutTop = std::clamp(StrikeOutTop, 0, Cell - 1);
  }

  TTextLayout Layout(std::string_view Text, bool Render) override {
    if (FGlyphs.size() >= MaxCachedGlyphs || FBytes >= MaxCachedGlyphBytes) {
      FGlyphs.clear();
      FBytes = 0;
    }
    TTextLayout Result;
    const std::u32string Codes = DecodeUtf8(Text);
    Result.Glyphs.reserve(Codes.size());
    const bool Kerning = FT_HAS_KERNING(FFace);
    FT_Pos Pen = 0;
    unsigned Previous = 0;
    for (const char32_t Code : Codes) {
      const TGlyph& Glyph = GlyphOf(Code, Render);
      if (Kerning && Previous != 0 && Glyph.Index != 0) {
        FT_Vector Delta{};
        if (FT_Get_Kerning(FFace, Previous, Glyph.Index, FT_KERNING_DEFAULT, &Delta) == 0) Pen += Delta.x;
      }
      Result.Glyphs.push_back({&Glyph, Round26(Pen)});
      Pen += Glyph.Advance;
      Previous = Glyph.Index;
    }
    Result.Width = std::max(0, Round26(Pen));
    return Result;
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
    auto Found = FGlyphs.find(Code);
    if (Found == FGlyphs.end()) {
      Found = FGlyphs.emplace(Code, TGlyph{}).first;
      TGlyph& Glyph = Found->second;
      Glyph.Index = FT_Get_Char_Index(FFace, Code);
      if (Load(Glyph.Index)) Glyph.Advance = FFace->glyph->advance.x;
    }
    TGlyph& Glyph = Found->second;
    if (!Render || Glyph.Rendered) return Glyph;
    Glyph.Rendered = true;
    if (!Load(Glyph.Index) || FT_Render_Glyph(FFace->glyph, FT_RENDER_MODE_NORMAL) != 0) return Glyph;
    const FT_GlyphSlot Slot = FFace->glyph;
    const FT_Bitmap& Bitmap = Slot->bitmap;
    const bool Mono = Bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    // Other pixel modes (colour emoji) are not drawn.
    if (!Mono && !(Bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && Bitmap.num_grays == 256)) return Glyph;
    Glyph.Left = Slot->bitmap_left;
    Glyph.Top = Slot->bitmap_top;
    Glyph.Width = int(Bitmap.width);
    Glyph.Rows = int(Bitmap.rows);
    Glyph.Coverage.resize(std::size_t(Glyph.Width) * std::size_t(Glyph.Rows));
    FBytes += Glyph.Coverage.size();
    for (int Y = 0; Y < Glyph.Rows; ++Y) {
      const unsigned char* Row = Bitmap.buffer + std::ptrdiff_t(Y) * Bitmap.pitch;
      std::uint8_t* To = Glyph.Coverage.data() + std::size_t(Y) * std::size_t(Glyph.Width);
      if (Mono) {
        for (int X = 0; X < Glyph.Width; ++X) To[X] = (Row[X >> 3] >> (7 - (X & 7)) & 1) != 0 ? 255 : 0;
      } else {
        std::memcpy(To, Row, std::size_t(Glyph.Width));
      }
    }
    return Glyph;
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
    FFaces.clear();
    FT_Done_FreeType(FLibrary);
    FcFini();
  }
  TFontEngine(const TFontEngine&) = delete;
  TFontEngine& operator=(const TFontEngine&) = delete;

  TFace& FaceOf(const TFont& Font) {
    const int Height = Font.Height() == 0 ? DefaultFontHeight : Font.Height();
    const bool Bold = (Font.Style() & fsBold) != 0, Italic = (Font.Style() & fsItalic) != 0;
    const TKey Key{Font.Name(), Height, Bold, Italic};
    if (const auto Found = FFaces.find(Key); Found != FFaces.end()) return *Found->second;
    if (FFaces.size() >= MaxCachedFaces) FFaces.clear();
    std::unique_ptr<TFreeTypeFace> Face = Open(Font.Name(), Height, Bold, Italic);
    return *FFaces.emplace(Key, std::move(Face)).first->second;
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
    FcConfig* Config = FcConfigGetCurrent();
    if (Config == nullptr) throw EFontError("No font configuration could be loaded (fontconfig)");
    FcPattern* Pattern = FcPatternCreate();
    FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Name.c_str()));
    FcPatternAddInteger(Pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(Pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddDouble(Pattern, FC_PIXEL_SIZE, std::abs(Height));
    FcConfigSubstitute(Config, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Result = FcResultNoMatch;
    FcPattern* Found = FcFontMatch(Config, Pattern, &Result);
    FcPatternDestroy(Pattern);
    TMatch Match;
    FcChar8* File = nullptr;
    if (Found != nullptr && FcPatternGetString(Found, FC_FILE, 0, &File) == FcResultMatch) {
      Match.File = reinterpret_cast<const char*>(File);
      FcPatternGetInteger(Found, FC_INDEX, 0, &Match.Index);
      int Weight = FC_WEIGHT_REGULAR, Slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(Found, FC_WEIGHT, 0, &Weight);
      FcPatternGetInteger(Found, FC_SLANT, 0, &Slant);
      Match.Embolden = Bold && Weight < FC_WEIGHT_DEMIBOLD;
      Match.Slant = Italic && Slant == FC_SLANT_ROMAN;
    }
    if (Found != nullptr) FcPatternDestroy(Found);
    if (Match.File.empty())
      throw EFontError("No font is installed: fontconfig found none for '" + Name +
                       "' (install a font package such as fonts-dejavu-core)");
    return Match;
  }

  std::unique_ptr<TFreeTypeFace> Open(const std::string& Name, int Height, bool Bold, bool Italic) {
    const TMatch Found = Match(Name, Height, Bold, Italic);
    FT_Face Face = nullptr;
    if (FT_New_Face(FLibrary, Found.File.c_str(), Found.Index, &Face) != 0)
      throw EFontError("The font file '" + Found.File + "' matched for '" + Name + "' cannot be opened");
    auto Result = std::make_unique<TFreeTypeFace>(Face, Found.Embolden, Found.Slant);
    FT_Error Error = 0;
    if (FT_IS_SCALABLE(Face)) {
      // A negative height is the em square, a positive one the whole cell,
      // which FreeType calls the real dimension: ascender plus descender.
      FT_Size_RequestRec Request{};
      Request.type = Height < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_REAL_DIM;
      Request.height = FT_Long(std::abs(Height)) * 64;
      Error = FT_Request_Size(Face, &Request);
    } else if (Face->num_fixed_sizes > 0) {
      // A bitmap font offers a few sizes: the one nearest the wanted height.
      int Best = 0;
      for (int I = 1; I < Face->num_fixed_sizes; ++I)
        if (std::abs(Face->available_sizes[I].height - std::abs(Height)) <
            std::abs(Face->available_sizes[Best].height - std::abs(Height)))
          Best = I;
      Error = FT_Select_Size(Face, Best);
    } else {
      Error = 1;
    }
    if (Error != 0)
      throw EFontError("The font file '" + Found.File + "' cannot be set to " + std::to_string(std::abs(Height)) +
                       " pixels");
    FT_Select_Charmap(Face, FT_ENCODING_UNICODE);
    Result->Measure();
    return Result;
  }

  FT_Library FLibrary = nullptr;
  std::map<TKey, std::unique_ptr<TFreeTypeFace>> FFaces;
};

} // namespace

TFace& FaceOf(const TFont& Font) {
  static TFontEngine Engine;
  return Engine.FaceOf(Font);
}

} // namespace gfx::detail
