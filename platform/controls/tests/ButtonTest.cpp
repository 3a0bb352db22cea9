// TButton: its look, its clicks from the mouse and the keyboard, and the
// focus and dialog keys of the form it lies on.

#include "sonolog/platform/controls/Button.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sonolog/platform/app/MessageQueue.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/gfx/Canvas.h"
#include "sonolog/platform/gfx/tests/PictureText.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls {
namespace {

using sonolog::gfx::ColorToRGB;

const gfx::testing::TLegend Legend{{ColorToRGB(gfx::clBtnFace), '.'},    {ColorToRGB(gfx::clBtnHighlight), 'h'},
                                   {ColorToRGB(gfx::cl3DDkShadow), 'd'}, {ColorToRGB(gfx::clBtnShadow), 's'},
                                   {ColorToRGB(gfx::cl3DLight), 'l'},    {ColorToRGB(gfx::clWindowFrame), 'f'},
                                   {ColorToRGB(gfx::clBtnText), 'k'},    {gfx::clRed, 'r'}};

// A red form holding buttons; Add puts one on it at a place.
class ButtonTest : public ::testing::Test {
protected:
  ButtonTest() {
    FForm.SetColor(gfx::clRed);
    FForm.SetBounds(0, 0, 8, 7);
  }

  TButton* Add(int Left, int Top, int Width, int Height, const std::string& Caption = "") {
    auto* button = new TButton(&FForm);
    button->SetParent(&FForm);
    button->SetBounds(Left, Top, Width, Height);
    button->SetCaption(Caption);
    button->SetOnClick([this, button](rtl::TObject* Sender) {
      FClicks += Sender == button ? button->Caption() + ";" : "wrong sender;";
    });
    return button;
  }

  std::string Picture() {
    FForm.Repaint();
    return gfx::testing::PictureText(FForm.Picture(), Legend);
  }

  std::string Key(std::uint16_t Code, TShiftState Shift = 0) {
    FClicks.clear();
    std::uint16_t key = Code;
    FForm.KeyDown(key, Shift);
    return FClicks + (key == 0 ? "used" : "unused");
  }

  TForm FForm{nullptr};
  std::string FClicks;
};

TEST_F(ButtonTest, ANewButtonIsThePlatformsSizeAndTabStopsAtIt) {
  TButton button(nullptr);
  EXPECT_EQ(button.Width(), 75);
  EXPECT_EQ(button.Height(), 25);
  EXPECT_TRUE(button.TabStop());
  EXPECT_FALSE(button.Default());
  EXPECT_FALSE(button.Cancel());
  EXPECT_EQ(button.Caption(), "");
  // Without a form there is nothing to focus.
  EXPECT_FALSE(button.CanFocus());
  EXPECT_THROW(button.SetFocus(), rtl::EInvalidOperation);
}

TEST_F(ButtonTest, RaisedDefaultAndPressedLooks) {
  TButton* button = Add(1, 1, 6, 5);
  EXPECT_EQ(Picture(), "rrrrrrrr\n"
                       "rhhhhhdr\n"
                       "rhlllsdr\n"
                       "rhl..sdr\n"
                       "rhssssdr\n"
                       "rddddddr\n"
                       "rrrrrrrr\n");
  // The default button is framed; the raised edges move in.
  button->SetDefault(true);
  EXPECT_TRUE(FForm.NeedsRepaint());
  EXPECT_EQ(Picture(), "rrrrrrrr\n"
                       "rffffffr\n"
                       "rfhhhdfr\n"
                       "rfhssdfr\n"
                       "rfddddfr\n"
                       "rffffffr\n"
                       "rrrrrrrr\n");
  EXPECT_FALSE(FForm.NeedsRepaint());
  // Pressed, it is sunken, and framed for the focus the press gave it.
  button->SetDefault(false);
  button->MouseDown(TMouseButton::mbLeft, ssLeft, 2, 2);
  EXPECT_TRUE(button->Pressed());
  EXPECT_TRUE(button->Focused());
  EXPECT_EQ(Picture(), "rrrrrrrr\n"
                       "rffffffr\n"
                       "rfdddhfr\n"
                       "rfdllhfr\n"
                       "rfhhhhfr\n"
                       "rffffffr\n"
                       "rrrrrrrr\n");
}

TEST_F(ButtonTest, TheFocusedButtonShowsADottedFocusRectangleFourPixelsIn) {
  FForm.SetBounds(0, 0, 12, 11);
  TButton* button = Add(0, 0, 12, 11);
  button->SetFocus();
  FForm.Repaint();
  const auto row = [this](int Y) { return gfx::testing::RowText(FForm.Picture(), Y, Legend); };
  EXPECT_EQ(row(3), "fhl......sdf");
  EXPECT_EQ(row(4), "fhl.k.kk.sdf");
  EXPECT_EQ(row(5), "fhl......sdf");
  EXPECT_EQ(row(6), "fhl.k.kk.sdf");
  EXPECT_EQ(row(7), "fhl......sdf");
}

// The caption's pixels: those inside the edges and the focus rectangle that
// are not the face.
std::vector<std::pair<int, int>> CaptionPixels(const gfx::TBitmap& Picture, const gfx::TRect& Inside) {
  std::vector<std::pair<int, int>> pixels;
  for (int y = Inside.Top; y < Inside.Bottom; ++y)
    for (int x = Inside.Left; x < Inside.Right; ++x)
      if (Picture.ScanLine(y)[x] != ColorToRGB(gfx::clBtnFace)) pixels.emplace_back(x, y);
  return pixels;
}

TEST_F(ButtonTest, TheCaptionIsCentredInTheButtonsFontAndMovesWhenPressed) {
  FForm.SetBounds(0, 0, 75, 25);
  TButton* button = Add(0, 0, 75, 25, "Record");
  button->Font().SetName("DejaVu Sans");
  button->Font().SetColor(gfx::clBlue);
  gfx::TCanvas measure;
  measure.Font().Assign(button->Font());
  const gfx::TSize cell = measure.TextExtent("Record");
  const int left = (75 - cell.cx) / 2, top = (25 - cell.cy) / 2;

  FForm.Repaint();
  const gfx::TBitmap& picture = FForm.Picture();
  const auto raised = CaptionPixels(picture, {5, 5, 70, 20});
  ASSERT_GT(raised.size(), 20u);
  int blue = 0;
  for (const auto& [X, Y] : raised) {
    EXPECT_TRUE(X >= left && X < left + cell.cx && Y >= top && Y < top + cell.cy) << X << "," << Y;
    blue += picture.ScanLine(Y)[X] == gfx::clBlue;
  }
  EXPECT_GT(blue, 0);
  std::vector<gfx::TColor> colours;
  colours.reserve(raised.size());
  for (const auto& [X, Y] : raised) colours.push_back(picture.ScanLine(Y)[X]);

  // Pressed, the same caption lies one pixel right and down.
  button->MouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
  FForm.Repaint();
  const auto sunken = CaptionPixels(FForm.Picture(), {5, 5, 70, 20});
  ASSERT_EQ(sunken.size(), raised.size());
  for (std::size_t i = 0; i < raised.size(); ++i) {
    EXPECT_EQ(sunken[i], std::make_pair(raised[i].first + 1, raised[i].second + 1));
    EXPECT_EQ(FForm.Picture().ScanLine(sunken[i].second)[sunken[i].first], colours[i]);
  }
}

TEST_F(ButtonTest, ADisabledButtonIsGreyedAndTakesNeitherTheFocusNorEnter) {
  FForm.SetBounds(0, 0, 75, 25);
  TButton* button = Add(0, 0, 75, 25, "Stop");
  button->Font().SetName("DejaVu Sans");
  button->SetDefault(true);
  button->SetFocus();
  FForm.Repaint();
  const auto enabled = CaptionPixels(FForm.Picture(), {5, 5, 70, 20});
  ASSERT_GT(enabled.size(), 20u);

  button->SetEnabled(false);
  EXPECT_TRUE(FForm.NeedsRepaint());
  // Disabling the focused button takes the focus from it.
  EXPECT_EQ(FForm.ActiveControl(), nullptr);
  EXPECT_FALSE(button->CanFocus());
  EXPECT_THROW(button->SetFocus(), rtl::EInvalidOperation);
  EXPECT_EQ(Key(VK_RETURN), "unused");
  EXPECT_EQ(Key(VK_TAB), "used");
  EXPECT_EQ(FForm.ActiveControl(), nullptr);

  // The caption in the shadow colour over a highlight one pixel down and
  // right; the text colour is gone.
  FForm.Repaint();
  const gfx::TBitmap& picture = FForm.Picture();
  int shadow = 0, highlight = 0, text = 0;
  for (const auto& [X, Y] : CaptionPixels(picture, {5, 5, 70, 20})) {
    shadow += picture.ScanLine(Y)[X] == ColorToRGB(gfx::clBtnShadow);
    highlight += picture.ScanLine(Y)[X] == ColorToRGB(gfx::clBtnHighlight);
    text += picture.ScanLine(Y)[X] == ColorToRGB(gfx::clBtnText);
  }
  EXPECT_GT(shadow, 0);
  EXPECT_GT(highlight, 0);
  EXPECT_EQ(text, 0);

  button->SetEnabled(true);
  EXPECT_EQ(Key(VK_RETURN), "Stop;used");
}

TEST_F(ButtonTest, AReleaseInsideClicksAndMovingOutLetsTheButtonUp) {
  TButton* button = Add(0, 0, 8, 7, "Go");
  std::string ups;
  button->SetOnMouseUp([&ups](rtl::TObject*, TMouseButton, TShiftState, int, int) { ups += "up;"; });

  button->MouseDown(TMouseButton::mbLeft, ssLeft, 3, 3);
  EXPECT_TRUE(button->Pressed());
  button->MouseMove(ssLeft, 8, 3);
  EXPECT_FALSE(button->Pressed());
  button->MouseMove(ssLeft, 7, 6);
  EXPECT_TRUE(button->Pressed());
  button->MouseUp(TMouseButton::mbLeft, 0, 7, 6);
  EXPECT_FALSE(button->Pressed());
  EXPECT_EQ(FClicks, "Go;");
  EXPECT_EQ(ups, "up;");

  // Let go outside: no click. A move without a press presses nothing.
  FClicks.clear();
  button->MouseDown(TMouseButton::mbLeft, ssLeft, 3, 3);
  button->MouseUp(TMouseButton::mbLeft, 0, -1, 3);
  button->MouseMove(0, 3, 3);
  EXPECT_FALSE(button->Pressed());
  // The right button neither presses nor clicks.
  button->MouseDown(TMouseButton::mbRight, ssRight, 3, 3);
  EXPECT_FALSE(button->Pressed());
  button->MouseUp(TMouseButton::mbRight, 0, 3, 3);
  EXPECT_EQ(FClicks, "");
}

TEST_F(ButtonTest, TheFocusedButtonTakesSpaceAndEnterAndTheFormTakesTabEnterAndEscape) {
  TButton* ok = Add(0, 0, 2, 2, "Ok");
  TButton* skipped = Add(2, 0, 2, 2, "Skipped");
  TButton* hidden = Add(4, 0, 2, 2, "Hidden");
  TButton* stop = Add(6, 0, 2, 2, "Stop");
  ok->SetDefault(true);
  stop->SetCancel(true);
  skipped->SetTabStop(false);
  hidden->SetVisible(false);

  // Nothing focused: Enter and Escape go to the Default and Cancel buttons.
  EXPECT_EQ(Key(VK_RETURN), "Ok;used");
  EXPECT_EQ(Key(VK_ESCAPE), "Stop;used");
  EXPECT_EQ(Key('A'), "unused");
  EXPECT_EQ(Key(VK_SPACE), "unused");

  // Tab stops at the visible tab stops only, and wraps round both ways.
  EXPECT_EQ(Key(VK_TAB), "used");
  EXPECT_EQ(FForm.ActiveControl(), ok);
  EXPECT_EQ(Key(VK_TAB), "used");
  EXPECT_EQ(FForm.ActiveControl(), stop);
  EXPECT_EQ(Key(VK_TAB), "used");
  EXPECT_EQ(FForm.ActiveControl(), ok);
  EXPECT_EQ(Key(VK_TAB, ssShift), "used");
  EXPECT_EQ(FForm.ActiveControl(), stop);

  // The focused button takes Space and Enter itself, not the Default one.
  EXPECT_EQ(Key(VK_SPACE), "Stop;used");
  EXPECT_EQ(Key(VK_RETURN), "Stop;used");
  EXPECT_TRUE(stop->Focused());
  EXPECT_FALSE(ok->Focused());
  // A hidden Default button takes no Enter.
  ok->SetDefault(false);
  hidden->SetDefault(true);
  FForm.SetActiveControl(nullptr);
  EXPECT_EQ(Key(VK_RETURN), "unused");
  // A hidden button cannot take the focus.
  EXPECT_THROW(hidden->SetFocus(), rtl::EInvalidOperation);
}

TEST_F(ButtonTest, DialogKeysFromTheWindowComeAfterTheFormsPreviewAndItsOwnHandler) {
  TButton* ok = Add(0, 0, 2, 2, "Ok");
  TButton* stop = Add(2, 0, 2, 2, "Stop");
  ok->SetDefault(true);
  stop->SetCancel(true);
  std::string seen;
  FForm.SetOnKeyDown([&seen](rtl::TObject*, std::uint16_t& Key, TShiftState) {
    seen += std::to_string(Key) + ";";
    if (Key == VK_ESCAPE) Key = 0;
  });
  // As the window host sends a key press.
  auto press = [this](std::uint16_t Code) {
    FClicks.clear();
    app::SendMessageA(FForm.Handle(), app::WM_KEYDOWN, Code, 0);
    return FClicks;
  };
  // No control focused: the form's handler sees each key, and keeps Escape.
  EXPECT_EQ(press(VK_RETURN), "Ok;");
  EXPECT_EQ(press(VK_ESCAPE), "");
  EXPECT_EQ(seen, "13;27;");
  // A focused control gets the keys, the form's handler only with KeyPreview.
  EXPECT_EQ(press(VK_TAB), "");
  EXPECT_EQ(FForm.ActiveControl(), ok);
  EXPECT_EQ(press(VK_ESCAPE), "Stop;");
  FForm.SetKeyPreview(true);
  seen.clear();
  EXPECT_EQ(press(VK_ESCAPE), "");
  EXPECT_EQ(press(VK_TAB), "");
  EXPECT_EQ(FForm.ActiveControl(), stop);
  EXPECT_EQ(seen, "27;9;");
}

TEST_F(ButtonTest, TheFocusLeavesWithTheControlAndStaysOnItsForm) {
  TButton* button = Add(0, 0, 2, 2, "A");
  button->SetFocus();
  EXPECT_EQ(FForm.ActiveControl(), button);
  button->SetParent(nullptr);
  EXPECT_EQ(FForm.ActiveControl(), nullptr);
  EXPECT_FALSE(button->Focused());
  button->SetParent(&FForm);
  button->SetFocus();
  delete button;
  EXPECT_EQ(FForm.ActiveControl(), nullptr);

  // A control inside a container leaves with the container.
  auto* box = new TWinControl(&FForm);
  box->SetParent(&FForm);
  TButton inner(nullptr);
  inner.SetParent(box);
  inner.SetFocus();
  EXPECT_TRUE(inner.Focused());
  box->SetParent(nullptr);
  EXPECT_EQ(FForm.ActiveControl(), nullptr);
  inner.SetParent(nullptr);

  TForm other(nullptr);
  TButton elsewhere(nullptr);
  elsewhere.SetParent(&other);
  EXPECT_THROW(FForm.SetActiveControl(&elsewhere), rtl::EInvalidOperation);
  EXPECT_THROW(FForm.SetActiveControl(&FForm), rtl::EInvalidOperation);
}

} // namespace
} // namespace sonolog::controls
