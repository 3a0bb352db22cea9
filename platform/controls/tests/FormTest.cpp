#include "platform/controls/Form.h"

#include <gtest/gtest.h>

#include "TestControls.h"
#include "platform/gfx/tests/PictureText.h"
#include "platform/rtl/Exceptions.h"

namespace controls {
namespace {

using testing::TFillingControl;

const gfx::testing::TLegend Legend{{0x00F0F0F0, '.'}, {gfx::clRed, 'r'}, {gfx::clLime, 'g'}, {gfx::clWhite, 'w'}};

TEST(FormTest, ANewFormIsBlankAtItsDefaultSize) {
  TForm Form(nullptr);
  EXPECT_EQ(Form.Picture().Width(), 320);
  EXPECT_EQ(Form.Picture().Height(), 240);
  EXPECT_EQ(Form.Picture().ScanLine(239)[319], 0x00F0F0F0u);
}

TEST(FormTest, RepaintErasesAndPaintsTheVisibleControlsInTheirOrder) {
  TForm Form(nullptr);
  Form.SetBounds(7, 8, 5, 2);
  Form.SetColor(gfx::clWhite);
  auto* Red = new TFillingControl(&Form, gfx::clRed);
  auto* Lime = new TFillingControl(&Form, gfx::clLime);
  auto* Hidden = new TFillingControl(&Form, gfx::clRed);
  for (auto* Control : {Red, Lime, Hidden}) Control->SetParent(&Form);
  Red->SetBounds(0, 0, 3, 2);
  Lime->SetBounds(2, 1, 2, 1);
  Hidden->SetBounds(4, 0, 1, 2);
  Hidden->SetVisible(false);
  Form.Repaint();
  EXPECT_EQ(gfx::testing::PictureText(Form.Picture(), Legend), "rrrww\nrrggw\n");
}

TEST(FormTest, ResizingErasesTheSurfaceAndARefusedSizeKeepsTheForm) {
  TForm Form(nullptr);
  Form.SetBounds(0, 0, 2, 1);
  auto* Red = new TFillingControl(&Form, gfx::clRed);
  Red->SetParent(&Form);
  Red->SetBounds(0, 0, 9, 9);
  Form.Repaint();
  Form.SetWidth(3);
  EXPECT_EQ(gfx::testing::PictureText(Form.Picture(), Legend), "...\n");
  EXPECT_THROW(Form.SetHeight(gfx::MaxBitmapSide + 1), rtl::EOutOfMemory);
  EXPECT_EQ(Form.Height(), 1);
  EXPECT_EQ(Form.Picture().Height(), 1);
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
  bool Destroyed = false, HadParent = true;
  auto* Form = new TForm(nullptr);
  (new TWatchedControl(Form, Destroyed, HadParent))->SetParent(Form);
  delete Form;
  EXPECT_TRUE(Destroyed);
  EXPECT_FALSE(HadParent);
}

} // namespace
} // namespace controls
