// Text on the canvas. The glyphs' shapes depend on the font and on the
// FreeType version, so these tests check what does not: how extents grow,
// which pixels may change, how coverage blends the font colour, and that
// clipping cuts the same picture rather than moving it.

#include "platform/gfx/Canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/gfx/FontEngine.h"
#include "platform/rtl/Exceptions.h"

namespace gfx {
namespace {

// A white bitmap whose canvas writes red text on a clear brush.
void Prepare(TBitmap& Bitmap, int Width, int Height) {
  Bitmap.SetSize(Width, Height);
  TCanvas& Canvas = Bitmap.Canvas();
  Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  Canvas.Brush().SetColor(clWhite);
  Canvas.FillRect(Bitmap.BoundsRect());
  Canvas.Brush().SetStyle(TBrushStyle::bsClear);
  Canvas.Font().SetName("DejaVu Sans");
  Canvas.Font().SetSize(12);
  Canvas.Font().SetColor(clRed);
}

// Whether Pixel lies on the way from Back to Fore, channel by channel, as
// blending a coverage between 0 and 255 puts it.
bool IsBlendOf(TColor Pixel, TColor Back, TColor Fore) {
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const int P = int(Pixel >> Shift & 0xFF), B = int(Back >> Shift & 0xFF), F = int(Fore >> Shift & 0xFF);
    if (P < std::min(B, F) || P > std::max(B, F)) return false;
  }
  // All channels must have moved the same part of the way, within rounding.
  double Part = -1;
  for (int Shift = 0; Shift < 24; Shift += 8) {
    const int P = int(Pixel >> Shift & 0xFF), B = int(Back >> Shift & 0xFF), F = int(Fore >> Shift & 0xFF);
    if (B == F) continue;
    const double Here = double(P - B) / (F - B);
    if (Part >= 0 && std::abs(Here - Part) > 2.0 / 255) return false;
    Part = Here;
  }
  return true;
}

int Count(const TBitmap& Bitmap, TColor Color) {
  int N = 0;
  for (int Y = 0; Y < Bitmap.Height(); ++Y)
    for (int X = 0; X < Bitmap.Width(); ++X) N += Bitmap.ScanLine(Y)[X] == Color;
  return N;
}

TEST(FontTest, SizeAndHeightAreOneValueInPointsAndPixels) {
  TFont Font;
  EXPECT_EQ(Font.Name(), "Tahoma");
  EXPECT_EQ(Font.Height(), -11);
  EXPECT_EQ(Font.Size(), 8);
  EXPECT_EQ(Font.Style(), 0);
  EXPECT_EQ(Font.Color(), clWindowText);
  const struct { int Size, Height; } Cases[] = {{8, -11}, {9, -12}, {10, -13}, {12, -16}, {1, -1}, {0, 0}, {-15, 20}};
  for (const auto& Case : Cases) {
    Font.SetSize(Case.Size);
    EXPECT_EQ(Font.Height(), Case.Height) << Case.Size;
    Font.SetHeight(Case.Height);
    EXPECT_EQ(Font.Size(), Case.Size) << Case.Height;
  }
  // A height pixels of the cell reads back as a negative size, as on the
  // platform; one point in between rounds.
  Font.SetHeight(-15);
  EXPECT_EQ(Font.Size(), 11);
  Font.SetHeight(-11);
  for (const int Bad : {MaxFontHeight + 1, -MaxFontHeight - 1, INT32_MAX, INT32_MIN}) {
    EXPECT_THROW(Font.SetHeight(Bad), rtl::ERangeError) << Bad;
    EXPECT_THROW(Font.SetSize(Bad), rtl::ERangeError) << Bad;
  }
  EXPECT_EQ(Font.Height(), -11);
  Font.SetStyle(fsBold | fsStrikeOut | 0x80);
  EXPECT_EQ(Font.Style(), fsBold | fsStrikeOut);
}

TEST(FontTest, EachChangeCallsOnChangeOnceAndAssignKeepsTheOwnHandler) {
  TFont Font, Other;
  int Changes = 0, OtherChanges = 0;
  Font.SetOnChange([&Changes] { ++Changes; });
  Other.SetOnChange([&OtherChanges] { ++OtherChanges; });
  Font.SetName("DejaVu Serif");
  Font.SetSize(12);
  Font.SetStyle(fsItalic);
  Font.SetColor(clNavy);
  EXPECT_EQ(Changes, 4);
  // Setting what it holds changes nothing.
  Font.SetName("DejaVu Serif");
  Font.SetHeight(-16);
  Font.SetStyle(fsItalic);
  Font.SetColor(clNavy);
  EXPECT_THROW(Font.SetHeight(MaxFontHeight + 1), rtl::ERangeError);
  EXPECT_EQ(Changes, 4);
  Other.Assign(Font);
  EXPECT_EQ(OtherChanges, 1);
  EXPECT_EQ(Other.Name(), "DejaVu Serif");
  EXPECT_EQ(Other.Height(), -16);
  EXPECT_EQ(Other.Style(), fsItalic);
  EXPECT_EQ(Other.Color(), clNavy);
  Other.Assign(Font);
  EXPECT_EQ(OtherChanges, 1);
  EXPECT_EQ(Changes, 4);
}

TEST(TextTest, ExtentsGrowWithTheTextAndTheSizeAndEmptyTextIsZeroWide) {
  TCanvas Canvas; // measuring needs no surface
  Canvas.Font().SetName("DejaVu Sans");
  Canvas.Font().SetSize(10);
  EXPECT_EQ(Canvas.TextWidth(""), 0);
  const int One = Canvas.TextWidth("Level");
  EXPECT_GT(One, 0);
  EXPECT_GT(Canvas.TextWidth("Level meter"), One);
  const int Height = Canvas.TextHeight("Level");
  EXPECT_GT(Height, 0);
  // The cell's height is the font's, whatever the text.
  EXPECT_EQ(Canvas.TextHeight(""), Height);
  EXPECT_EQ(Canvas.TextHeight("gÄ|"), Height);
  EXPECT_EQ(Canvas.TextExtent("Level"), (TSize{One, Height}));
  EXPECT_EQ(Canvas.TextExtent(""), (TSize{0, Height}));

  Canvas.Font().SetSize(30);
  EXPECT_GT(Canvas.TextWidth("Level"), 2 * One);
  EXPECT_GT(Canvas.TextHeight("Level"), 2 * Height);
  // A positive height asks for the whole cell.
  Canvas.Font().SetHeight(40);
  EXPECT_NEAR(Canvas.TextHeight("Level"), 40, 1);
  // Faces are cached per size: going back gives the first answer again.
  Canvas.Font().SetSize(10);
  EXPECT_EQ(Canvas.TextWidth("Level"), One);
  EXPECT_EQ(Canvas.TextHeight("Level"), Height);
}

TEST(TextTest, StylesAndNamesChooseTheFace) {
  TCanvas Canvas;
  Canvas.Font().SetName("DejaVu Sans");
  Canvas.Font().SetSize(20);
  const int Regular = Canvas.TextWidth("Recording");
  Canvas.Font().SetStyle(fsBold);
  EXPECT_GT(Canvas.TextWidth("Recording"), Regular);
  // Underline and strike-out are drawn lines and take no room.
  Canvas.Font().SetStyle(fsUnderline | fsStrikeOut);
  EXPECT_EQ(Canvas.TextWidth("Recording"), Regular);
  Canvas.Font().SetStyle(0);
  Canvas.Font().SetName("DejaVu Sans Mono");
  EXPECT_EQ(Canvas.TextWidth("iiii"), Canvas.TextWidth("MMMM"));
  // A name fontconfig does not know gets its best match, not an error.
  Canvas.Font().SetName("No Such Family Anywhere");
  EXPECT_GT(Canvas.TextWidth("Recording"), 0);
  Canvas.Font().SetName("");
  EXPECT_GT(Canvas.TextWidth("Recording"), 0);
}

TEST(TextTest, GlyphsBlendTheFontColourInsideTheCellAndLeaveEveryOtherPixel) {
  TBitmap Bitmap;
  Prepare(Bitmap, 120, 40);
  TCanvas& Canvas = Bitmap.Canvas();
  const TSize Cell = Canvas.TextExtent("Hello");
  Canvas.TextOut(5, 4, "Hello");
  int Red = 0, Blended = 0;
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    for (int X = 0; X < Bitmap.Width(); ++X) {
      const TColor Pixel = Bitmap.ScanLine(Y)[X];
      const bool Inside = X >= 5 && X < 5 + Cell.cx && Y >= 4 && Y < 4 + Cell.cy;
      if (!Inside) {
        ASSERT_EQ(Pixel, clWhite) << X << "," << Y;
        continue;
      }
      ASSERT_TRUE(IsBlendOf(Pixel, clWhite, clRed)) << std::hex << Pixel << " at " << std::dec << X << "," << Y;
      Red += Pixel == clRed;
      Blended += Pixel != clRed && Pixel != clWhite;
    }
  }
  // The stems of H, l and l cover whole pixels; their edges are antialiased.
  EXPECT_GT(Red, 20);
  EXPECT_GT(Blended, 0);
  EXPECT_EQ(Canvas.PenPos(), (TPoint{5 + Cell.cx, 4}));
}

TEST(TextTest, ASolidBrushFillsTheCellAndAClearOneLeavesTheBackground) {
  TBitmap Bitmap;
  Prepare(Bitmap, 120, 40);
  TCanvas& Canvas = Bitmap.Canvas();
  const TSize Cell = Canvas.TextExtent("Hello");
  Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
  Canvas.Brush().SetColor(clLime);
  Canvas.TextOut(5, 4, "Hello");
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    for (int X = 0; X < Bitmap.Width(); ++X) {
      const TColor Pixel = Bitmap.ScanLine(Y)[X];
      const bool Inside = X >= 5 && X < 5 + Cell.cx && Y >= 4 && Y < 4 + Cell.cy;
      if (Inside) {
        ASSERT_TRUE(IsBlendOf(Pixel, clLime, clRed)) << X << "," << Y;
      } else {
        ASSERT_EQ(Pixel, clWhite) << X << "," << Y;
      }
    }
  }
  // The cell's first row lies above every capital.
  for (int X = 5; X < 5 + Cell.cx; ++X) EXPECT_EQ(Bitmap.ScanLine(4)[X], clLime) << X;
  EXPECT_GT(Count(Bitmap, clRed), 20);

  // Empty text has an empty cell: the brush fills nothing.
  TBitmap Empty;
  Prepare(Empty, 10, 10);
  Empty.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  Empty.Canvas().Brush().SetColor(clLime);
  Empty.Canvas().TextOut(2, 2, "");
  EXPECT_EQ(Count(Empty, clWhite), 100);
  EXPECT_EQ(Empty.Canvas().PenPos(), (TPoint{2, 2}));
}

TEST(TextTest, UnderlineAndStrikeOutAddLinesOfTheFontColourAcrossTheCell) {
  TBitmap Plain, Lined;
  Prepare(Plain, 140, 40);
  Prepare(Lined, 140, 40);
  Plain.Canvas().TextOut(2, 2, "Hello");
  Lined.Canvas().Font().SetStyle(fsUnderline | fsStrikeOut);
  Lined.Canvas().TextOut(2, 2, "Hello");
  const int Width = Plain.Canvas().TextWidth("Hello");
  // Each line is a full row of the cell in the font colour; the plain text
  // has no such row, since its letters have gaps.
  int FullRows = 0;
  for (int Y = 0; Y < Lined.Height(); ++Y) {
    bool Full = true;
    for (int X = 2; X < 2 + Width; ++X) Full = Full && Lined.ScanLine(Y)[X] == clRed;
    FullRows += Full;
    bool PlainFull = true;
    for (int X = 2; X < 2 + Width; ++X) PlainFull = PlainFull && Plain.ScanLine(Y)[X] == clRed;
    EXPECT_FALSE(PlainFull) << Y;
  }
  EXPECT_GE(FullRows, 2);
  // The lines add to the glyphs and take none of their pixels away.
  for (int Y = 0; Y < Plain.Height(); ++Y)
    for (int X = 0; X < Plain.Width(); ++X) {
      if (Plain.ScanLine(Y)[X] == clRed) {
        ASSERT_EQ(Lined.ScanLine(Y)[X], clRed) << X << "," << Y;
      }
    }
  EXPECT_EQ(Lined.Canvas().PenPos(), Plain.Canvas().PenPos());
}

// The pixels of Small equal those of Large from (DX, DY) on.
void ExpectSameWindow(const TBitmap& Small, const TBitmap& Large, int DX, int DY) {
  for (int Y = 0; Y < Small.Height(); ++Y)
    for (int X = 0; X < Small.Width(); ++X)
      ASSERT_EQ(Small.ScanLine(Y)[X], Large.ScanLine(Y + DY)[X + DX]) << X << "," << Y;
}

TEST(TextTest, ClippingCutsThePictureAtTheBitmapsEdgesAndAtTheClipRectangle) {
  TBitmap Large;
  Prepare(Large, 200, 80);
  Large.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  Large.Canvas().Brush().SetColor(clLime);
  Large.Canvas().Font().SetStyle(fsUnderline);
  Large.Canvas().TextOut(20, 20, "Wave");
  ASSERT_GT(Count(Large, clRed), 0);

  const struct { int X, Y; } Places[] = {{-7, -9}, {10, 6}, {-30, 10}, {5, -15}};
  for (const auto& Place : Places) {
    SCOPED_TRACE(std::to_string(Place.X) + "," + std::to_string(Place.Y));
    TBitmap Small;
    Prepare(Small, 24, 12);
    Small.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
    Small.Canvas().Brush().SetColor(clLime);
    Small.Canvas().Font().SetStyle(fsUnderline);
    Small.Canvas().TextOut(Place.X, Place.Y, "Wave");
    ExpectSameWindow(Small, Large, 20 - Place.X, 20 - Place.Y);
  }

  // Far outside, and at the ends of int, nothing is drawn and nothing wraps.
  TBitmap Far;
  Prepare(Far, 8, 8);
  Far.Canvas().Brush().SetStyle(TBrushStyle::bsSolid);
  for (const auto& [X, Y] : {std::pair{INT32_MAX - 3, 0}, {INT32_MIN, 0}, {0, INT32_MAX - 2}, {0, INT32_MIN}})
    Far.Canvas().TextOut(X, Y, "Wave");
  EXPECT_EQ(Count(Far, clWhite), 64);

  // A canvas with an origin and a clip rectangle draws the same picture,
  // moved, and only inside the rectangle.
  TBitmap Clipped;
  Prepare(Clipped, 200, 80);
  TCanvas Canvas(&Clipped);
  Canvas.SetSurface(&Clipped, {10, 5}, TRect{25, 22, 50, 40});
  Canvas.Brush().SetColor(clLime);
  Canvas.Font().SetName("DejaVu Sans");
  Canvas.Font().SetSize(12);
  Canvas.Font().SetColor(clRed);
  Canvas.Font().SetStyle(fsUnderline);
  Canvas.TextOut(10, 15, "Wave");
  for (int Y = 0; Y < Clipped.Height(); ++Y) {
    for (int X = 0; X < Clipped.Width(); ++X) {
      const bool Inside = X >= 25 && X < 50 && Y >= 22 && Y < 40;
      ASSERT_EQ(Clipped.ScanLine(Y)[X], Inside ? Large.ScanLine(Y)[X] : clWhite) << X << "," << Y;
    }
  }
}

TEST(TextTest, DrawingNeedsASurfaceAndMeasuringDoesNot) {
  TCanvas Canvas;
  EXPECT_THROW(Canvas.TextOut(0, 0, "x"), rtl::EInvalidOperation);
  EXPECT_GT(Canvas.TextWidth("x"), 0);
}

TEST(TextTest, Utf8IsDecodedAndMalformedBytesStandForTheReplacementCharacter) {
  const struct {
    const char* Name;
    std::string Text;
    std::u32string Codes;
  } Cases[] = {
      {"ascii", "Ab", U"Ab"},
      {"two bytes", "\xC3\xA9", U"\u00E9"},
      {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
      {"four bytes", "\xF0\x9F\x8E\xA4", U"\U0001F3A4"},
      {"lone continuation", "\x80z", U"\uFFFDz"},
      {"truncated at the end", "a\xE2\x82", U"a\uFFFD"},
      {"truncated before ascii", "\xE2x", U"\uFFFDx"},
      {"overlong", "\xC0\xAF", U"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
      {"beyond Unicode", "\xF4\x90\x80\x80", U"\uFFFD"},
      {"invalid lead", "\xFF!", U"\uFFFD!"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(detail::DecodeUtf8(Case.Text), Case.Codes) << Case.Name;

  // Text in another script measures and draws like any other.
  TBitmap Bitmap;
  Prepare(Bitmap, 100, 30);
  EXPECT_GT(Bitmap.Canvas().TextWidth("Größe"), Bitmap.Canvas().TextWidth("Gr"));
  Bitmap.Canvas().TextOut(1, 1, "Größe \xFF");
  EXPECT_GT(Count(Bitmap, clRed), 0);
}

TEST(TextDeathTest, AMachineWithoutAnyFontRaisesAClearError) {
  // The child starts afresh, so that fontconfig reads the empty configuration
  // rather than the one this process has loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path Config = std::filesystem::temp_directory_path() / "sonolog-no-fonts.conf";
  std::ofstream(Config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  EXPECT_EXIT(
      {
        setenv("FONTCONFIG_FILE", Config.c_str(), 1);
        TCanvas Canvas;
        try {
          Canvas.TextWidth("x");
        } catch (const EFontError& E) {
          std::cerr << E.Message() << std::endl;
          std::exit(3);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "No font is installed: fontconfig found none for 'Tahoma'");
  std::filesystem::remove(Config);
}

} // namespace
} // namespace gfx
