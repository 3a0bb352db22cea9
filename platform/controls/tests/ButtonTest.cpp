// TButton: its look, its clicks from the mouse and the keyboard, and the
// focus and dialog keys of the form it lies on.

#include "platform/controls/Button.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/MessageQueue.h"
#include "platform/controls/Form.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/tests/PictureText.h"
#include "platform/rtl/Exceptions.h"

namespace controls {
namespace {

using gfx::ColorToRGB;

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
    auto* Button = new TButton(&FForm);
    Button->SetParent(&FForm);
    Button->SetBounds(Left, Top, Width, Height);
    Button->SetCaption(Caption);
    Button->SetOnClick([this, Button](rtl::TObject* Sender) {
      FClicks += Sender == Button ? Button->Caption() + ";" : "wrong sender;";
    });
    return Button;
  }

  std::string Picture() {
    FForm.Repaint();
    return gfx::testing::PictureText(FForm.Picture(), Legend);
  }

  std::string Key(std::uint16_t Code, TShiftState Shift = 0) {
    FClicks.clear();
    std::uint16_t Key = Code;
    FForm.KeyDown(Key, Shift);
    return FClicks + (Key == 0 ? "used" : "unused");
  }

  TForm FForm{nullptr};
  std::string FClicks;
};

TEST_F(ButtonTest, ANewButtonIsThePlatformsSizeAndTabStopsAtIt) {
  TButton Button(nullptr);
  EXPECT_EQ(Button.Width(), 75);
  EXPECT_EQ(Button.Height(), 25);
  EXPECT_TRUE(Button.TabStop());
  EXPECT_FALSE(Button.Default());
  EXPECT_FALSE(Button.Cancel());
  EXPECT_EQ(Button.Caption(), "");
  // Without a form there is nothing to focus.
  EXPECT_FALSE(Button.CanFocus());
  EXPECT_THROW(Button.SetFocus(), rtl::EInvalidOperation);
}

TEST_F(ButtonTest, RaisedDefaultAndPressedLooks) {
  TButton* Button = Add(1, 1, 6, 5);
  EXPECT_EQ(Picture(), "rrrrrrrr\n"
                       "rhhhhhdr\n"
                       "rhlllsdr\n"
                       "rhl..sdr\n"
                       "rhssssdr\n"
                       "rddddddr\n"
                       "rrrrrrrr\n");
  // The default button is framed; the raised edges move in.
  Button->SetDefault(true);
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
  Button->SetDefault(false);
  Button->MouseDown(TMouseButton::mbLeft, ssLeft, 2, 2);
  EXPECT_TRUE(Button->Pressed());
  EXPECT_TRUE(Button->Focused());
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
  TButton* Button = Add(0, 0, 12, 11);
  Button->SetFocus();
  FForm.Repaint();
  const auto Row = [this](int Y) { return gfx::testing::RowText(FForm.Picture(), Y, Legend); };
  EXPECT_EQ(Row(3), "fhl......sdf");
  EXPECT_EQ(Row(4), "fhl.k.kk.sdf");
  EXPECT_EQ(Row(5), "fhl......sdf");
  EXPECT_EQ(Row(6), "fhl.k.kk.sdf");
  EXPECT_EQ(Row(7), "fhl......sdf");
}

// The caption's pixels: those inside the edges and the focus rectangle that
// are not the face.
std::vector<std::pair<int, int>> CaptionPixels(const gfx::TBitmap& Picture, const gfx::TRect& Inside) {
  std::vector<std::pair<int, int>> Pixels;
  for (int Y = Inside.Top; Y < Inside.Bottom; ++Y)
    for (int X = Inside.Left; X < Inside.Right; ++X)
      if (Picture.ScanLine(Y)[X] != ColorToRGB(gfx::clBtnFace)) Pixels.emplace_back(X, Y);
  return Pixels;
}

TEST_F(ButtonTest, TheCaptionIsCentredInTheButtonsFontAndMovesWhenPressed) {
  FForm.SetBounds(0, 0, 75, 25);
  TButton* Button = Add(0, 0, 75, 25, "Record");
  Button->Font().SetName("DejaVu Sans");
  Button->Font().SetColor(gfx::clBlue);
  gfx::TCanvas Measure;
  Measure.Font().Assign(Button->Font());
  const gfx::TSize Cell = Measure.TextExtent("Record");
  const int Left = (75 - Cell.cx) / 2, Top = (25 - Cell.cy) / 2;

  FForm.Repaint();
  const gfx::TBitmap& Picture = FForm.Picture();
  const auto Raised = CaptionPixels(Picture, {5, 5, 70, 20});
  ASSERT_GT(Raised.size(), 20u);
  int Blue = 0;
  for (const auto& [X, Y] : Raised) {
    EXPECT_TRUE(X >= Left && X < Left + Cell.cx && Y >= Top && Y < Top + Cell.cy) << X << "," << Y;
    Blue += Picture.ScanLine(Y)[X] == gfx::clBlue;
  }
  EXPECT_GT(Blue, 0);
  std::vector<gfx::TColor> Colours;
  for (const auto& [X, Y] : Raised) Colours.push_back(Picture.ScanLine(Y)[X]);

  // Pressed, the same caption lies one pixel right and down.
  Button->MouseDown(TMouseButton::mbLeft, ssLeft, 10, 10);
  FForm.Repaint();
  const auto Sunken = CaptionPixels(FForm.Picture(), {5, 5, 70, 20});
  ASSERT_EQ(Sunken.size(), Raised.size());
  for (std::size_t I = 0; I < Raised.size(); ++I) {
    EXPECT_EQ(Sunken[I], std::make_pair(Raised[I].first + 1, Raised[I].second + 1));
    EXPECT_EQ(FForm.Picture().ScanLine(Sunken[I].second)[Sunken[I].first], Colours[I]);
  }
}

TEST_F(ButtonTest, AReleaseInsideClicksAndMovingOutLetsTheButtonUp) {
  TButton* Button = Add(0, 0, 8, 7, "Go");
  std::string Ups;
  Button->SetOnMouseUp([&Ups](rtl::TObject*, TMouseButton, TShiftState, int, int) { Ups += "up;"; });

  Button->MouseDown(TMouseButton::mbLeft, ssLeft, 3, 3);
  EXPECT_TRUE(Button->Pressed());
  Button->MouseMove(ssLeft, 8, 3);
  EXPECT_FALSE(Button->Pressed());
  Button->MouseMove(ssLeft, 7, 6);
  EXPECT_TRUE(Button->Pressed());
  Button->MouseUp(TMouseButton::mbLeft, 0, 7, 6);
  EXPECT_FALSE(Button->Pressed());
  EXPECT_EQ(FClicks, "Go;");
  EXPECT_EQ(Ups, "up;");

  // Let go outside: no click. A move without a press presses nothing.
  FClicks.clear();
  Button->MouseDown(TMouseButton::mbLeft, ssLeft, 3, 3);
  Button->MouseUp(TMouseButton::mbLeft, 0, -1, 3);
  Button->MouseMove(0, 3, 3);
  EXPECT_FALSE(Button->Pressed());
  // The right button neither presses nor clicks.
  Button->MouseDown(TMouseButton::mbRight, ssRight, 3, 3);
  EXPECT_FALSE(Button->Pressed());
  Button->MouseUp(TMouseButton::mbRight, 0, 3, 3);
  EXPECT_EQ(FClicks, "");
}

TEST_F(ButtonTest, TheFocusedButtonTakesSpaceAndEnterAndTheFormTakesTabEnterAndEscape) {
  TButton* Ok = Add(0, 0, 2, 2, "Ok");
  TButton* Skipped = Add(2, 0, 2, 2, "Skipped");
  TButton* Hidden = Add(4, 0, 2, 2, "Hidden");
  TButton* Stop = Add(6, 0, 2, 2, "Stop");
  Ok->SetDefault(true);
  Stop->SetCancel(true);
  Skipped->SetTabStop(false);
  Hidden->SetVisible(false);

  // Nothing focused: Enter and Escape go to the Default and Cancel buttons.
  EXPECT_EQ(Key(VK_RETURN), "Ok;used");
  EXPECT_EQ(Key(VK_ESCAPE), "Stop;used");
  EXPECT_EQ(Key('A'), "unused");
  EXPECT_EQ(Key(VK_SPACE), "unused");

  // Tab stops at the visible tab stops only, and wraps round both ways.
  EXPECT_EQ(Key(VK_TAB), "used");
  EXPECT_EQ(FForm.ActiveControl(), Ok);
  EXPECT_EQ(Key(VK_TAB), "used");
  EXPECT_EQ(FForm.ActiveControl(), Stop);
  EXPECT_EQ(Key(VK_TAB), "used");
  EXPECT_EQ(FForm.ActiveControl(), Ok);
  EXPECT_EQ(Key(VK_TAB, ssShift), "used");
  EXPECT_EQ(FForm.ActiveControl(), Stop);

  // The focused button takes Space and Enter itself, not the Default one.
  EXPECT_EQ(Key(VK_SPACE), "Stop;used");
  EXPECT_EQ(Key(VK_RETURN), "Stop;used");
  EXPECT_TRUE(Stop->Focused());
  EXPECT_FALSE(Ok->Focused());
  // A hidden Default button takes no Enter.
  Ok->SetDefault(false);
  Hidden->SetDefault(true);
  FForm.SetActiveControl(nullptr);
  EXPECT_EQ(Key(VK_RETURN), "unused");
  // A hidden button cannot take the focus.
  EXPECT_THROW(Hidden->SetFocus(), rtl::EInvalidOperation);
}

TEST_F(ButtonTest, DialogKeysFromTheWindowComeAfterTheFormsPreviewAndItsOwnHandler) {
  TButton* Ok = Add(0, 0, 2, 2, "Ok");
  TButton* Stop = Add(2, 0, 2, 2, "Stop");
  Ok->SetDefault(true);
  Stop->SetCancel(true);
  std::string Seen;
  FForm.SetOnKeyDown([&Seen](rtl::TObject*, std::uint16_t& Key, TShiftState) {
    Seen += std::to_string(Key) + ";";
    if (Key == VK_ESCAPE) Key = 0;
  });
  // As the window host sends a key press.
  auto Press = [this](std::uint16_t Code) {
    FClicks.clear();
    app::SendMessageA(FForm.Handle(), app::WM_KEYDOWN, Code, 0);
    return FClicks;
  };
  // No control focused: the form's handler sees each key, and keeps Escape.
  EXPECT_EQ(Press(VK_RETURN), "Ok;");
  EXPECT_EQ(Press(VK_ESCAPE), "");
  EXPECT_EQ(Seen, "13;27;");
  // A focused control gets the keys, the form's handler only with KeyPreview.
  EXPECT_EQ(Press(VK_TAB), "");
  EXPECT_EQ(FForm.ActiveControl(), Ok);
  EXPECT_EQ(Press(VK_ESCAPE), "Stop;");
  FForm.SetKeyPreview(true);
  Seen.clear();
  EXPECT_EQ(Press(VK_ESCAPE), "");
  EXPECT_EQ(Press(VK_TAB), "");
  EXPECT_EQ(FForm.ActiveControl(), Stop);
  EXPECT_EQ(Seen, "27;9;");
}

TEST_F(ButtonTest, TheFocusLeavesWithTheControlAndStaysOnItsForm) {
  TButton* Button = Add(0, 0, 2, 2, "A");
  Button->SetFocus();
  EXPECT_EQ(FForm.ActiveControl(), Button);
  Button->SetParent(nullptr);
  EXPECT_EQ(FForm.ActiveControl(), nullptr);
  EXPECT_FALSE(Button->Focused());
  Button->SetParent(&FForm);
  Button->SetFocus();
  delete Button;
  EXPECT_EQ(FForm.ActiveControl(), nullptr);

  // A control inside a container leaves with the container.
  auto* Box = new TWinControl(&FForm);
  Box->SetParent(&FForm);
  TButton Inner(nullptr);
  Inner.SetParent(Box);
  Inner.SetFocus();
  EXPECT_TRUE(Inner.Focused());
  Box->SetParent(nullptr);
  EXPECT_EQ(FForm.ActiveControl(), nullptr);
  Inner.SetParent(nullptr);

  TForm Other(nullptr);
  TButton Elsewhere(nullptr);
  Elsewhere.SetParent(&Other);
  EXPECT_THROW(FForm.SetActiveControl(&Elsewhere), rtl::EInvalidOperation);
  EXPECT_THROW(FForm.SetActiveControl(&FForm), rtl::EInvalidOperation);
}

} // namespace
} // namespace controls
