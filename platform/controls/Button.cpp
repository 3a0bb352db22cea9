#include "platform/controls/Button.h"

#include "platform/controls/EventProperty.h"
#include "platform/controls/Form.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Color.h"

namespace controls {

TButton::TButton(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::SetCaption(const std::string& Value) {
  if (Value == FCaption) {
    return;
  }
  FCaption = Value;
  Invalidate();
}

void TButton::SetDefault(bool Value) {
  if (Value == FDefault) {
    return;
  }
  FDefault = Value;
  Invalidate();
}

void TButton::SetPressed(bool Value) {
  if (Value == FPressed) {
    return;
  }
  FPressed = Value;
  Invalidate();
}

bool TButton::CanFocus() const {
  const TControl* Control = this;
  for (; Control != nullptr; Control = Control->Parent()) {
    if (!Control->Visible()) return false;
    if (Control->Parent() == nullptr) break;
  }
  return dynamic_cast<const TForm*>(Control) != nullptr;
}

void TButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == TMouseButton::mbLeft) {
    FHeld = true;
    SetPressed(true);
    if (CanFocus()) {
      SetFocus();
    }
  }
  TGraphicControl::MouseDown(Button, Shift, X, Y);
}

void TButton::MouseMove(TShiftState Shift, int X, int Y) {
  if (FHeld) {
    SetPressed(X >= 0 && X < Width() && Y >= 0 && Y < Height());
  }
  TGraphicControl::MouseMove(Shift, X, Y);
}

void TButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == TMouseButton::mbLeft) {
    FHeld = false;
    SetPressed(false);
  }
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TButton::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  TGraphicControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE || Key == VK_RETURN) {
    Key = 0;
    Click();
  }
}

void TButton::Paint() {
  gfx::TCanvas& Target = Canvas();
  int Left = 0, Top = 0, Right = Width(), Bottom = Height();
  const auto Fill = [&Target](int L, int T, int R, int B, gfx::TColor Color) {
    Target.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
    Target.Brush().SetColor(Color);
    Target.FillRect({L, T, R, B});
  };
  // One ring of edges: TopLeft along the top and left, BottomRight along the
  // bottom and right, which take the corners they share.
  const auto Edges = [&Fill](int L, int T, int R, int B, gfx::TColor TopLeft, gfx::TColor BottomRight) {
    Fill(L, T, R - 1, T + 1, TopLeft);
    Fill(L, T, L + 1, B - 1, TopLeft);
    Fill(L, B - 1, R, B, BottomRight);
    Fill(R - 1, T, R, B, BottomRight);
  };
  const bool Focus = Focused();
  if (FDefault || Focus) {
    Edges(Left, Top, Right, Bottom, gfx::clWindowFrame, gfx::clWindowFrame);
    ++Left, ++Top, --Right, --Bottom;
  }
  Fill(Left, Top, Right, Bottom, gfx::clBtnFace);
  if (FPressed) {
    Edges(Left, Top, Right, Bottom, gfx::cl3DDkShadow, gfx::clBtnHighlight);
    Edges(Left + 1, Top + 1, Right - 1, Bottom - 1, gfx::clBtnShadow, gfx::cl3DLight);
  } else {
    Edges(Left, Top, Right, Bottom, gfx::clBtnHighlight, gfx::cl3DDkShadow);
    Edges(Left + 1, Top + 1, Right - 1, Bottom - 1, gfx::cl3DLight, gfx::clBtnShadow);
  }
  Target.Font().Assign(Font());
  Target.Brush().SetStyle(gfx::TBrushStyle::bsClear);
  const gfx::TSize Extent = Target.TextExtent(FCaption);
  const int Shift = FPressed ? 1 : 0;
  Target.TextOut((Width() - Extent.cx) / 2 + Shift, (Height() - Extent.cy) / 2 + Shift, FCaption);
  if (Focus) {
    // The platform's focus rectangle: every other pixel, four pixels in.
    const int L = 4, T = 4, R = Width() - 4, B = Height() - 4;
    const gfx::TColor Dot = gfx::clBtnText;
    for (int X = L; X < R; ++X) {
      if ((X - L) % 2 == 0) {
        Target.SetPixels(X, T, Dot);
        Target.SetPixels(X, B - 1, Dot);
      }
    }
    for (int Y = T; Y < B; ++Y) {
      if ((Y - T) % 2 == 0) {
        Target.SetPixels(L, Y, Dot);
        Target.SetPixels(R - 1, Y, Dot);
      }
    }
  }
}

const rtl::TPropList& TButton::PublishedProperties() {
  static const rtl::TPropList Properties = [] {
    rtl::TPropList List = TControl::PublishedProperties();
    List.push_back(rtl::BooleanProperty<TButton>("Cancel", &TButton::Cancel, &TButton::SetCancel, false));
    List.push_back(rtl::StringProperty<TButton>("Caption", &TButton::Caption, &TButton::SetCaption));
    List.push_back(rtl::BooleanProperty<TButton>("Default", &TButton::Default, &TButton::SetDefault, false));
    const rtl::TPropList& Font = TControl::FontProperties();
    List.insert(List.end(), Font.begin(), Font.end());
    List.push_back(rtl::BooleanProperty<TControl>("TabStop", &TControl::TabStop, &TControl::SetTabStop, true));
    const rtl::TPropList& Inherited = TControl::RepublishableProperties();
    List.insert(List.end(), Inherited.begin(), Inherited.end());
    List.push_back(rtl::EventProperty<TControl>("OnClick", &TControl::OnClick, &TControl::SetOnClick));
    return List;
  }();
  return Properties;
}

} // namespace controls
