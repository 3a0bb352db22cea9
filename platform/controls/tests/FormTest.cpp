/*
 * Checks a form that has no window. A new form has a blank default picture. A repaint fills the
 * background and then paints the visible child controls in the order they were added. Resizing
 * erases the picture, and an oversized side is refused. Destruction leaves an owned control
 * without a parent.
 */
#include "sonolog/platform/controls/Form.h"

#include <gtest/gtest.h>

#include "TestControls.h"
#include "sonolog/platform/gfx/tests/PictureText.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls {
namespace {

using testing::TFillingControl;

// Maps each pixel colour to a character for PictureText; the first entry is the colour a new form
// is blank in, as the first test checks.
const gfx::testing::TLegend Legend{{0x00F0F0F0, '.'}, {gfx::clRed, 'r'}, {gfx::clLime, 'g'}, {gfx::clWhite, 'w'}};

TEST(FormTest, ANewFormIsBlankAtItsDefaultSize) {
  TForm form(nullptr);
  EXPECT_EQ(form.Picture().Width(), 320);
  EXPECT_EQ(form.Picture().Height(), 240);
  EXPECT_EQ(form.Picture().ScanLine(239)[319], 0x00F0F0F0u);
}

TEST(FormTest, RepaintErasesAndPaintsTheVisibleControlsInTheirOrder) {
  TForm form(nullptr);
  form.SetBounds(7, 8, 5, 2);
  form.SetColor(gfx::clWhite);
  auto* red = new TFillingControl(&form, gfx::clRed);
  auto* lime = new TFillingControl(&form, gfx::clLime);
  auto* hidden = new TFillingControl(&form, gfx::clRed);
  for (auto* control : {red, lime, hidden}) control->SetParent(&form);
  red->SetBounds(0, 0, 3, 2);
  lime->SetBounds(2, 1, 2, 1);
  hidden->SetBounds(4, 0, 1, 2);
  hidden->SetVisible(false);
  form.Repaint();
  // Red fills columns 0-2 of both rows, lime then covers columns 2-3 of row 1 because it is
  // painted later, and the hidden control at column 4 leaves the white background.
  EXPECT_EQ(gfx::testing::PictureText(form.Picture(), Legend), "rrrww\nrrggw\n");
}

TEST(FormTest, ResizingErasesTheSurfaceAndARefusedSizeKeepsTheForm) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 2, 1);
  auto* red = new TFillingControl(&form, gfx::clRed);
  red->SetParent(&form);
  red->SetBounds(0, 0, 9, 9);
  form.Repaint();
  form.SetWidth(3);
  // The 9x9 red control is not painted again, so the resized picture holds only the default
  // background.
  EXPECT_EQ(gfx::testing::PictureText(form.Picture(), Legend), "...\n");
  EXPECT_THROW(form.SetHeight(gfx::MaxBitmapSide + 1), rtl::EOutOfMemory);
  EXPECT_EQ(form.Height(), 1);
  EXPECT_EQ(form.Picture().Height(), 1);
}

// The form owns and parents the control; the owner destroys it after the
// form's own parts are gone, so by then it must no longer see a parent.
TEST(FormTest, AnOwnedControlOnItIsDestroyedWithoutAParent) {
  struct TWatchedControl : TFillingControl {
    TWatchedControl(TForm* Form, bool& Destroyed, bool& HadParent)
      : TFillingControl(Form, gfx::clRed), FDestroyed(Destroyed), FHadParent(HadParent) {}
    ~TWatchedControl() override {
      FDestroyed = true;
      FHadParent = Parent() != nullptr;
    }
    bool& FDestroyed;
    bool& FHadParent;
  };
  bool destroyed = false, hadParent = true;
  auto* form = new TForm(nullptr);
  (new TWatchedControl(form, destroyed, hadParent))->SetParent(form);
  delete form;
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(hadParent);
}

} // namespace
} // namespace sonolog::controls
