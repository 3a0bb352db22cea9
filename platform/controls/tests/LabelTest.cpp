// TLabel: sizing itself to its caption, and where its text lies.

#include "sonolog/platform/controls/Label.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/gfx/Canvas.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls {
namespace {

gfx::TSize Extent(const gfx::TFont& Font, const std::string& Text) {
  gfx::TCanvas measure;
  measure.Font().Assign(Font);
  return measure.TextExtent(Text);
}

TEST(LabelTest, AutoSizeFollowsTheCaptionAndTheFont) {
  TLabel label(nullptr);
  EXPECT_EQ(label.Width(), 65);
  EXPECT_EQ(label.Height(), 17);
  EXPECT_TRUE(label.AutoSize());
  label.Font().SetName("DejaVu Sans");
  label.SetBounds(10, 20, 65, 17);
  label.SetCaption("Recording level");
  const gfx::TSize small = Extent(label.Font(), "Recording level");
  EXPECT_EQ(label.BoundsRect(), (gfx::TRect{10, 20, 10 + small.cx, 20 + small.cy}));

  label.Font().SetSize(20);
  const gfx::TSize large = Extent(label.Font(), "Recording level");
  EXPECT_GT(large.cx, small.cx);
  EXPECT_EQ(label.BoundsRect(), (gfx::TRect{10, 20, 10 + large.cx, 20 + large.cy}));

  // An empty caption keeps the room of one space.
  label.SetCaption("");
  EXPECT_EQ(label.Width(), Extent(label.Font(), " ").cx);
  EXPECT_GT(label.Width(), 0);

  // Without AutoSize the label keeps the size it is given.
  label.SetAutoSize(false);
  label.SetBounds(10, 20, 7, 3);
  label.SetCaption("Recording level");
  label.Font().SetSize(8);
  EXPECT_EQ(label.BoundsRect(), (gfx::TRect{10, 20, 17, 23}));
  // Turning it on sizes the label at once.
  label.SetAutoSize(true);
  const gfx::TSize again = Extent(label.Font(), "Recording level");
  EXPECT_EQ(label.BoundsRect(), (gfx::TRect{10, 20, 10 + again.cx, 20 + again.cy}));
}

// CR, LF and CR LF each break the caption; the label is as wide as its
// widest line and as high as its lines, and each line is written below the
// one before.
TEST(LabelTest, LineBreaksInTheCaptionMakeLinesOneBelowTheOther) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->Font().SetName("DejaVu Sans");
  label->SetColor(gfx::clWhite);
  const int line = Extent(label->Font(), " ").cy;
  const struct {
    const char* Caption;
    int Lines;
    const char* Widest;
  } cases[] = {
      {"Length: 1 KB", 1, "Length: 1 KB"},
      {"Length: 1 KB\rTime: 0.02 sec", 2, "Time: 0.02 sec"},
      {"a\r\nwide line\nb", 3, "wide line"},
      {"a\r\rb", 3, "a"},
  };
  for (const auto& each : cases) {
    label->SetCaption(each.Caption);
    EXPECT_EQ(label->Height(), each.Lines * line) << each.Caption;
    EXPECT_EQ(label->Width(), Extent(label->Font(), each.Widest).cx) << each.Caption;
  }
  // Ink in each line's band: "a" in the first, nothing in the empty second,
  // "b" in the third.
  form.Repaint();
  const auto inked = [&form, label](int Band) {
    for (int y = Band * label->Height() / 3; y < (Band + 1) * label->Height() / 3; ++y)
      for (int x = 0; x < label->Width(); ++x)
        if (form.Picture().ScanLine(y)[x] != gfx::clWhite) return true;
    return false;
  };
  EXPECT_TRUE(inked(0));
  EXPECT_FALSE(inked(1));
  EXPECT_TRUE(inked(2));
}

TEST(LabelTest, ARightJustifiedLabelKeepsItsRightEdgeAndACentredOneItsLeft) {
  const struct {
    TAlignment Alignment;
    bool KeepsRight;
  } cases[] = {{TAlignment::taLeftJustify, false}, {TAlignment::taRightJustify, true}, {TAlignment::taCenter, false}};
  for (const auto& each : cases) {
    TLabel label(nullptr);
    label.Font().SetName("DejaVu Sans");
    label.SetAlignment(each.Alignment);
    label.SetBounds(100, 5, 40, 17);
    label.SetCaption("A much longer caption");
    const int width = Extent(label.Font(), "A much longer caption").cx;
    EXPECT_EQ(label.Width(), width);
    EXPECT_EQ(label.Left(), each.KeepsRight ? 140 - width : 100) << int(each.Alignment);
  }
  // A right edge beyond the range of int is an overflow, not a wrap.
  TLabel far(nullptr);
  far.SetAlignment(TAlignment::taRightJustify);
  far.SetBounds(INT32_MAX - 5, 0, 10, 10);
  EXPECT_THROW(far.SetCaption("x"), rtl::EIntOverflow);
}

// The picture of a label 60 wide (AutoSize off) on a white form, 1 pixel in.
void Paint(gfx::TBitmap& Picture, TAlignment Alignment, bool Transparent) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 62, 30);
  form.SetColor(gfx::clWhite);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetAutoSize(false);
  label->SetBounds(1, 1, 60, 28);
  label->Font().SetName("DejaVu Sans");
  label->Font().SetSize(14);
  label->Font().SetColor(gfx::clRed);
  label->SetColor(gfx::clLime);
  label->SetTransparent(Transparent);
  label->SetAlignment(Alignment);
  label->SetCaption("Gain");
  form.Repaint();
  Picture.SetSize(62, 30);
  Picture.Canvas().Draw(0, 0, form.Picture());
}

// Whether B is A moved Shift pixels to the right, within the label's area
// (columns 1..60); the columns the move uncovers show the label's colour.
void ExpectShifted(const gfx::TBitmap& A, const gfx::TBitmap& B, int Shift) {
  for (int y = 0; y < A.Height(); ++y) {
    for (int x = 1; x < 61; ++x) {
      const int from = x - Shift;
      const gfx::TColor uncovered = y >= 1 && y < 29 ? gfx::clLime : gfx::clWhite;
      const gfx::TColor expected = from >= 1 ? A.ScanLine(y)[from] : uncovered;
      ASSERT_EQ(B.ScanLine(y)[x], expected) << x << "," << y;
    }
  }
}

TEST(LabelTest, TheCaptionLiesAtTheLeftTheRightOrTheCentre) {
  TLabel probe(nullptr);
  probe.Font().SetName("DejaVu Sans");
  probe.Font().SetSize(14);
  const int free = 60 - Extent(probe.Font(), "Gain").cx;
  ASSERT_GT(free, 10);
  gfx::TBitmap left, right, centre;
  Paint(left, TAlignment::taLeftJustify, false);
  Paint(right, TAlignment::taRightJustify, false);
  Paint(centre, TAlignment::taCenter, false);
  ExpectShifted(left, right, free);
  ExpectShifted(left, centre, free / 2);
  // The label fills itself with its colour, from its top row, and nothing
  // beyond it.
  for (int x = 0; x < 62; ++x) EXPECT_EQ(left.ScanLine(0)[x], gfx::clWhite) << x;
  for (int x = 1; x < 61; ++x) EXPECT_EQ(left.ScanLine(1)[x], gfx::clLime) << x;
  for (int y = 1; y < 29; ++y) EXPECT_EQ(left.ScanLine(y)[61], gfx::clWhite) << y;
  int red = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 62; ++x) red += left.ScanLine(y)[x] == gfx::clRed;
  EXPECT_GT(red, 10);
}

TEST(LabelTest, ATransparentLabelLeavesTheBackgroundBetweenItsGlyphs) {
  gfx::TBitmap opaque, clear;
  Paint(opaque, TAlignment::taLeftJustify, false);
  Paint(clear, TAlignment::taLeftJustify, true);
  int text = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 62; ++x) {
      const gfx::TColor was = opaque.ScanLine(y)[x], is = clear.ScanLine(y)[x];
      if (was == gfx::clLime) {
        ASSERT_EQ(is, gfx::clWhite) << x << "," << y;
      } else if (was == gfx::clRed) {
        ASSERT_EQ(is, gfx::clRed) << x << "," << y;
        ++text;
      }
    }
  }
  EXPECT_GT(text, 10);
}

} // namespace
} // namespace sonolog::controls
