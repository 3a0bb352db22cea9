// The drawing model, on 6 x 4 bitmaps that start black, one row of a table per
// case.

#include "sonolog/platform/gfx/Canvas.h"

#include <gtest/gtest.h>

#include <functional>

#include "PictureText.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::gfx {
namespace {

using testing::PictureText;

const testing::TLegend Legend{{clBlack, '.'}, {clRed, 'r'}, {clLime, 'g'}, {clWhite, 'w'}};

// Every case starts from the same state. A pen width of 0 draws one-pixel lines, as the border
// cases show.
void Solid(TCanvas& Canvas, TColor Pen, TColor Brush) {
  Canvas.Pen().SetColor(Pen);
  Canvas.Pen().SetWidth(0);
  Canvas.Pen().SetStyle(TPenStyle::psSolid);
  Canvas.Brush().SetColor(Brush);
  Canvas.Brush().SetStyle(TBrushStyle::bsSolid);
}

// Picture is the expected PictureText of the bitmap: one text row per pixel row, top row first.
struct TDrawCase {
  const char* Name;
  std::function<void(TCanvas&)> Draw;
  const char* Picture;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const TDrawCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CanvasDrawing : public ::testing::TestWithParam<TDrawCase> {};

// Each case draws on a fresh 6 x 4 bitmap.
TEST_P(CanvasDrawing, PaintsExactlyThesePixels) {
  TBitmap bitmap;
  bitmap.SetSize(6, 4);
  GetParam().Draw(bitmap.Canvas());
  EXPECT_EQ(PictureText(bitmap, Legend), GetParam().Picture);
}

// Cases chain calls with the comma operator so that each lambda stays one statement. The pictures
// fix the rules: a rectangle leaves out Right and Bottom whatever the order of its corners, and
// LineTo leaves out its end pixel. In ShallowLineRoundsHalvesDown, the line from (0,0) to (4,2)
// passes y = 0.5 at x = 1, which is painted in row 0, so the result is (0,0), (1,0), (2,1) and
// (3,1).
const TDrawCase DrawCases[] = {
    {"RectangleLeavesOutRightAndBottom", [](TCanvas& C) { Solid(C, clRed, clRed), C.Rectangle(1, 1, 4, 3); },
     "......\n.rrr..\n.rrr..\n......\n"},
    {"RectangleCornersReversed", [](TCanvas& C) { Solid(C, clRed, clRed), C.Rectangle(4, 3, 1, 1); },
     "......\n.rrr..\n.rrr..\n......\n"},
    {"RectangleCornersCrossed", [](TCanvas& C) { Solid(C, clRed, clRed), C.Rectangle(4, 1, 1, 3); },
     "......\n.rrr..\n.rrr..\n......\n"},
    {"RectangleOfEqualXPaintsNothing", [](TCanvas& C) { Solid(C, clRed, clRed), C.Rectangle(2, 0, 2, 4); },
     "......\n......\n......\n......\n"},
    {"RectangleOfEqualYPaintsNothing", [](TCanvas& C) { Solid(C, clRed, clRed), C.Rectangle(0, 3, 6, 3); },
     "......\n......\n......\n......\n"},
    {"RectangleClippedAtEverySide", [](TCanvas& C) { Solid(C, clRed, clRed), C.Rectangle(-9, -9, 99, 99); },
     "rrrrrr\nrrrrrr\nrrrrrr\nrrrrrr\n"},
    {"RectangleAtTheEndsOfInt",
     [](TCanvas& C) { Solid(C, clRed, clRed), C.Rectangle(INT32_MIN, 2, INT32_MAX, INT32_MAX); },
     "......\n......\nrrrrrr\nrrrrrr\n"},
    {"PenBorderAroundBrush", [](TCanvas& C) { Solid(C, clRed, clLime), C.Rectangle(0, 0, 5, 4); },
     "rrrrr.\nrgggr.\nrgggr.\nrrrrr.\n"},
    {"WidePenBorderGrowsInwards",
     [](TCanvas& C) { Solid(C, clRed, clLime), C.Pen().SetWidth(2), C.Rectangle(0, 0, 6, 4); },
     "rrrrrr\nrrrrrr\nrrrrrr\nrrrrrr\n"},
    {"ClearBrushLeavesTheInside",
     [](TCanvas& C) { Solid(C, clRed, clLime), C.Brush().SetStyle(TBrushStyle::bsClear), C.Rectangle(0, 0, 4, 3); },
     "rrrr..\nr..r..\nrrrr..\n......\n"},
    {"ClearPenFillsTheWholeRectangle",
     [](TCanvas& C) { Solid(C, clRed, clLime), C.Pen().SetStyle(TPenStyle::psClear), C.Rectangle(0, 0, 4, 3); },
     "gggg..\ngggg..\ngggg..\n......\n"},
    {"LineToRightStopsBeforeTheEnd", [](TCanvas& C) { Solid(C, clRed, clRed), C.MoveTo(1, 1), C.LineTo(4, 1); },
     "......\n.rrr..\n......\n......\n"},
    {"LineToLeftStopsBeforeTheEnd", [](TCanvas& C) { Solid(C, clRed, clRed), C.MoveTo(4, 2), C.LineTo(1, 2); },
     "......\n......\n..rrr.\n......\n"},
    {"LineUpAndOnRight", [](TCanvas& C) { Solid(C, clRed, clRed), C.MoveTo(0, 3), C.LineTo(0, 0), C.LineTo(3, 0); },
     "rrr...\nr.....\nr.....\nr.....\n"},
    {"LineToItsOwnStartPaintsNothing", [](TCanvas& C) { Solid(C, clRed, clRed), C.MoveTo(2, 2), C.LineTo(2, 2); },
     "......\n......\n......\n......\n"},
    {"DiagonalLine", [](TCanvas& C) { Solid(C, clRed, clRed), C.MoveTo(0, 0), C.LineTo(3, 3); },
     "r.....\n.r....\n..r...\n......\n"},
    {"ShallowLineRoundsHalvesDown", [](TCanvas& C) { Solid(C, clRed, clRed), C.MoveTo(0, 0), C.LineTo(4, 2); },
     "rr....\n..rr..\n......\n......\n"},
    {"LinesFromFarOutsideAreClipped",
     [](TCanvas& C) {
       // The ends lie far outside the bitmap, yet row 1 fills from edge to edge.
       Solid(C, clRed, clRed), C.MoveTo(-1000000000, 1), C.LineTo(1000000000, 1);
       // The line is y = x - 3, so inside the bitmap it paints (3,0), (4,1) and (5,2). The
       // distance between its ends, 4,000,000,000, does not fit in a 32-bit int.
       C.MoveTo(-2000000000, -2000000003), C.LineTo(2000000000, 1999999997);
     },
     "...r..\nrrrrrr\n.....r\n......\n"},
    {"WidePenLineIsCentred",
     [](TCanvas& C) { Solid(C, clRed, clRed), C.Pen().SetWidth(3), C.MoveTo(1, 1), C.LineTo(4, 1); },
     "rrrrr.\nrrrrr.\nrrrrr.\n......\n"},
    {"ClearPenDrawsNoLine",
     [](TCanvas& C) { Solid(C, clRed, clRed), C.Pen().SetStyle(TPenStyle::psClear), C.MoveTo(0, 0), C.LineTo(5, 0); },
     "......\n......\n......\n......\n"},
    {"ColoursLoseTheirTopByte", [](TCanvas& C) { Solid(C, 0x020000FF, 0x020000FF), C.Rectangle(0, 0, 2, 1); },
     "rr....\n......\n......\n......\n"},
    {"SystemColoursDrawThroughTheDesktopTable",
     [](TCanvas& C) {
       // clWindow and clBtnHighlight draw as white and clWindowText as black; the '?' in the
       // expected picture is the pixel clActiveCaption paints.
       Solid(C, clWindow, clWindow), C.Rectangle(0, 0, 2, 1);
       C.SetPixels(2, 0, clBtnHighlight), C.SetPixels(0, 1, clWindowText), C.SetPixels(3, 0, clActiveCaption);
     },
     "www?..\n......\n......\n......\n"},
    {"DrawCopiesClippedAtTheRightAndBottom",
     [](TCanvas& C) {
       TBitmap source;
       source.SetSize(2, 2);
       source.Canvas().SetPixels(0, 0, clRed), source.Canvas().SetPixels(1, 1, clLime);
       // At (5,3) only the source's red (0,0) lands, and at (-1,-1) only its lime (1,1) lands, on
       // (0,0). At (2,1) both land, at (2,1) and (3,2).
       C.Draw(5, 3, source), C.Draw(-1, -1, source), C.Draw(2, 1, source);
     },
     "g.....\n..r...\n...g..\n.....r\n"},
    {"DrawOntoItself",
     [](TCanvas& C) { C.SetPixels(0, 0, clRed), C.SetPixels(1, 0, clLime), C.Draw(1, 1, *C.Surface()); },
     "rg....\n.rg...\n......\n......\n"},
};

// Each test is named after its case, so case names must be unique and contain only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Canvas, CanvasDrawing, ::testing::ValuesIn(DrawCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CanvasTest, LineToMovesThePenToItsEnd) {
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  bitmap.Canvas().MoveTo(-5, 7);
  bitmap.Canvas().LineTo(9, 7);
  // The pen ends at the line's end even though most of the line lies outside the bitmap.
  EXPECT_EQ(bitmap.Canvas().PenPos(), (TPoint{9, 7}));
}

// A control's canvas: (0, 0) on surface pixel (2, 1), drawing inside 3 x 2.
TEST(CanvasTest, AnOffsetCanvasDrawsOnlyInsideItsClipRectangle) {
  TBitmap surface;
  surface.SetSize(6, 4);
  TCanvas canvas;
  // The clip is in surface pixels: canvas (3,0) falls on surface (5,1), just past the clip's Right
  // of 5, so it is left black.
  canvas.SetSurface(&surface, {2, 1}, TRect{2, 1, 5, 3});
  Solid(canvas, clRed, clRed);
  canvas.Rectangle(-100, -100, 100, 100);
  canvas.SetPixels(0, 0, clLime);
  canvas.SetPixels(3, 0, clLime); // outside the clip
  EXPECT_EQ(PictureText(surface, Legend), "......\n..grr.\n..rrr.\n......\n");
  EXPECT_EQ(canvas.Pixels(0, 0), clLime);
  // Canvas (-1,0) is surface pixel (1,1), inside the surface but outside the clip, so it reads as
  // invalid.
  EXPECT_EQ(canvas.Pixels(-1, 0), CLR_INVALID);
  EXPECT_EQ(canvas.Pixels(3, 0), CLR_INVALID);
}

TEST(CanvasTest, PixelsOutsideTheSurfaceReadInvalidAndIgnoreWrites) {
  TBitmap bitmap;
  bitmap.SetSize(2, 1);
  bitmap.Canvas().SetPixels(2, 0, clRed);
  bitmap.Canvas().SetPixels(0, -1, clRed);
  EXPECT_EQ(PictureText(bitmap, Legend), "..\n");
  EXPECT_EQ(bitmap.Canvas().Pixels(2, 0), CLR_INVALID);
  // Coordinates at the top of int must be rejected without overflow.
  EXPECT_EQ(bitmap.Canvas().Pixels(INT32_MAX, INT32_MAX), CLR_INVALID);
}

// A canvas with no SetSurface throws for drawing and for reading alike.
TEST(CanvasTest, ACanvasWithoutSurfaceRefusesToDraw) {
  TCanvas canvas;
  TBitmap source;
  EXPECT_THROW(canvas.Rectangle(0, 0, 1, 1), rtl::EInvalidOperation);
  EXPECT_THROW(canvas.LineTo(1, 1), rtl::EInvalidOperation);
  // source is empty, but the throw comes from the canvas having no surface.
  EXPECT_THROW(canvas.Draw(0, 0, source), rtl::EInvalidOperation);
  EXPECT_THROW(canvas.Pixels(0, 0), rtl::EInvalidOperation);
}

} // namespace
} // namespace sonolog::gfx
