// TLabel: sizing itself to its caption, and where its text lies.

#include "platform/controls/Label.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/controls/Form.h"
#include "platform/gfx/Canvas.h"
#include "platform/rtl/Exceptions.h"

namespace controls {
namespace {

gfx::TSize Extent(const gfx::TFont& Font, const std::string& Text) {
  gfx::TCanvas Measure;
  Measure.Font().Assign(Font);
  return Measure.TextExtent(Text);
}

TEST(LabelTest, AutoSizeFollowsTheCaptionAndTheFont) {
  TLabel Label(nullptr);
  EXPECT_EQ(Label.Width(), 65);
  EXPECT_EQ(Label.Height(), 17);
  EXPECT_TRUE(Label.AutoSize());
  Label.Font().SetName("DejaVu Sans");
  Label.SetBounds(10, 20, 65, 17);
  Label.SetCaption("Recording level");
  const gfx::TSize Small = Extent(Label.Font(), "Recording level");
  EXPECT_EQ(Label.BoundsRect(), (gfx::TRect{10, 20, 10 + Small.cx, 20 + Small.cy}));

  Label.Font().SetSize(20);
  const gfx::TSize Large = Extent(Label.Font(), "Recording level");
  EXPECT_GT(Large.cx, Small.cx);
  EXPECT_EQ(Label.BoundsRect(), (gfx::TRect{10, 20, 10 + Large.cx, 20 + Large.cy}));

  // An empty caption keeps the room of one space.
  Label.SetCaption("");
  EXPECT_EQ(Label.Width(), Extent(Label.Font(), " ").cx);
  EXPECT_GT(Label.Width(), 0);

  // Without AutoSize the label keeps the size it is given.
  Label.SetAutoSize(false);
  Label.SetBounds(10, 20, 7, 3);
  Label.SetCaption("Recording level");
  Label.Font().SetSize(8);
  EXPECT_EQ(Label.BoundsRect(), (gfx::TRect{10, 20, 17, 23}));
  // Turning it on sizes the label at once.
  Label.SetAutoSize(true);
  const gfx::TSize Again = Extent(Label.Font(), "Recording level");
  EXPECT_EQ(Label.BoundsRect(), (gfx::TRect{10, 20, 10 + Again.cx, 20 + Again.cy}));
}

TEST(LabelTest, ARightJustifiedLabelKeepsItsRightEdgeAndACentredOneItsLeft) {
  const struct {
    TAlignment Alignment;
    bool KeepsRight;
  } Cases[] = {{TAlignment::taLeftJustify, false}, {TAlignment::taRightJustify, true}, {TAlignment::taCenter, false}};
  for (const auto& Case : Cases) {
    TLabel Label(nullptr);
    Label.Font().SetName("DejaVu Sans");
    Label.SetAlignment(Case.Alignment);
    Label.SetBounds(100, 5, 40, 17);
    Label.SetCaption("A much longer caption");
    const int Width = Extent(Label.Font(), "A much longer caption").cx;
    EXPECT_EQ(Label.Width(), Width);
    EXPECT_EQ(Label.Left(), Case.KeepsRight ? 140 - Width : 100) << int(Case.Alignment);
  }
  // A right edge beyond the range of int is an overflow, not a wrap.
  TLabel Far(nullptr);
  Far.SetAlignment(TAlignment::taRightJustify);
  Far.SetBounds(INT32_MAX - 5, 0, 10, 10);
  EXPECT_THROW(Far.SetCaption("x"), rtl::EIntOverflow);
}

// The picture of a label 60 wide (AutoSize off) on a white form, 1 pixel in.
void Paint(gfx::TBitmap& Picture, TAlignment Alignment, bool Transparent) {
  TForm Form(nullptr);
  Form.SetBounds(0, 0, 62, 30);
  Form.SetColor(gfx::clWhite);
  auto* Label = new TLabel(&Form);
  Label->SetParent(&Form);
  Label->SetAutoSize(false);
  Label->SetBounds(1, 1, 60, 28);
  Label->Font().SetName("DejaVu Sans");
  Label->Font().SetSize(14);
  Label->Font().SetColor(gfx::clRed);
  Label->SetColor(gfx::clLime);
  Label->SetTransparent(Transparent);
  Label->SetAlignment(Alignment);
  Label->SetCaption("Gain");
  Form.Repaint();
  Picture.SetSize(62, 30);
  Picture.Canvas().Draw(0, 0, Form.Picture());
}

// Whether B is A moved Shift pixels to the right, within the label's area
// (columns 1..60); the columns the move uncovers show the label's colour.
void ExpectShifted(const gfx::TBitmap& A, const gfx::TBitmap& B, int Shift) {
  for (int Y = 0; Y < A.Height(); ++Y) {
    for (int X = 1; X < 61; ++X) {
      const int From = X - Shift;
      const gfx::TColor Uncovered = Y >= 1 && Y < 29 ? gfx::clLime : gfx::clWhite;
      const gfx::TColor Expected = From >= 1 ? A.ScanLine(Y)[From] : Uncovered;
      ASSERT_EQ(B.ScanLine(Y)[X], Expected) << X << "," << Y;
    }
  }
}

TEST(LabelTest, TheCaptionLiesAtTheLeftTheRightOrTheCentre) {
  TLabel Probe(nullptr);
  Probe.Font().SetName("DejaVu Sans");
  Probe.Font().SetSize(14);
  const int Free = 60 - Extent(Probe.Font(), "Gain").cx;
  ASSERT_GT(Free, 10);
  gfx::TBitmap Left, Right, Centre;
  Paint(Left, TAlignment::taLeftJustify, false);
  Paint(Right, TAlignment::taRightJustify, false);
  Paint(Centre, TAlignment::taCenter, false);
  ExpectShifted(Left, Right, Free);
  ExpectShifted(Left, Centre, Free / 2);
  // The label fills itself with its colour, from its top row, and nothing
  // beyond it.
  for (int X = 0; X < 62; ++X) EXPECT_EQ(Left.ScanLine(0)[X], gfx::clWhite) << X;
  for (int X = 1; X < 61; ++X) EXPECT_EQ(Left.ScanLine(1)[X], gfx::clLime) << X;
  for (int Y = 1; Y < 29; ++Y) EXPECT_EQ(Left.ScanLine(Y)[61], gfx::clWhite) << Y;
  int Red = 0;
  for (int Y = 0; Y < 30; ++Y)
    for (int X = 0; X < 62; ++X) Red += Left.ScanLine(Y)[X] == gfx::clRed;
  EXPECT_GT(Red, 10);
}

TEST(LabelTest, ATransparentLabelLeavesTheBackgroundBetweenItsGlyphs) {
  gfx::TBitmap Opaque, Clear;
  Paint(Opaque, TAlignment::taLeftJustify, false);
  Paint(Clear, TAlignment::taLeftJustify, true);
  int Text = 0;
  for (int Y = 0; Y < 30; ++Y) {
    for (int X = 0; X < 62; ++X) {
      const gfx::TColor Was = Opaque.ScanLine(Y)[X], Is = Clear.ScanLine(Y)[X];
      if (Was == gfx::clLime) {
        ASSERT_EQ(Is, gfx::clWhite) << X << "," << Y;
      } else if (Was == gfx::clRed) {
        ASSERT_EQ(Is, gfx::clRed) << X << "," << Y;
        ++Text;
      }
    }
  }
  EXPECT_GT(Text, 10);
}

} // namespace
} // namespace controls
