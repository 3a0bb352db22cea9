/*
 * Draws and drives a push button painted on its own canvas. A left press sets a pressed state that
 * follows the pointer while the button is held, and Space or Return clicks it. Changing the
 * caption, the default flag or the pressed state invalidates the button only when the value
 * actually changes. Paint builds a raised or sunken bevel from nested rings of one-pixel edges. It
 * adds an outer frame when the button is default or focused, and a dotted focus rectangle when
 * focused.
 */
#include "sonolog/platform/controls/Button.h"

#include "sonolog/platform/controls/EventProperty.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/gfx/Canvas.h"
#include "sonolog/platform/gfx/Color.h"

namespace sonolog::controls {

// A new button sits at the parent's origin, is 75 by 25 pixels and is a tab stop.
TButton::TButton(rtl::TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
}

void TButton::SetCaption(const std::string& Value) {
  // An equal value returns early, so setting the same caption again causes no repaint.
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

// Walks up from the button through its parents. Any hidden or disabled control refuses focus, and
// the topmost control must be a TForm. The break keeps the pointer on that topmost control instead
// of running on to null.
bool TButton::CanFocus() const {
  const TControl* control = this;
  for (; control != nullptr; control = control->Parent()) {
    if (!control->Visible() || !control->Enabled()) return false;
    if (control->Parent() == nullptr) break;
  }
  return dynamic_cast<const TForm*>(control) != nullptr;
}

void TButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == TMouseButton::mbLeft) {
    // FHeld marks a left press that began on this button. Only during such a press may MouseMove
    // change the pressed look.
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
    // While held, the button looks pressed only while the pointer is inside it. With a width of
    // 75, X from 0 to 74 keeps the look, and -1 or 75 releases it.
    SetPressed(X >= 0 && X < Width() && Y >= 0 && Y < Height());
  }
  TGraphicControl::MouseMove(Shift, X, Y);
}

void TButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == TMouseButton::mbLeft) {
    // A left release ends the press wherever the pointer is, before the inherited handler runs.
    FHeld = false;
    SetPressed(false);
  }
  TGraphicControl::MouseUp(Button, Shift, X, Y);
}

void TButton::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  TGraphicControl::KeyDown(Key, Shift);
  // The inherited handler runs first; if it left Key at 0, no click follows. Setting Key to 0 here
  // marks Space or Return as handled.
  if (Key == VK_SPACE || Key == VK_RETURN) {
    Key = 0;
    Click();
  }
}

void TButton::Paint() {
  gfx::TCanvas& target = Canvas();
  int left = 0, top = 0, right = Width(), bottom = Height();
  const auto fill = [&target](int L, int T, int R, int B, gfx::TColor Color) {
    target.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
    target.Brush().SetColor(Color);
    target.FillRect({L, T, R, B});
  };
  // One ring of edges: TopLeft along the top and left, BottomRight along the
  // bottom and right, which take the corners they share.
  const auto edges = [&fill](int L, int T, int R, int B, gfx::TColor TopLeft, gfx::TColor BottomRight) {
    // The top and left strips stop one pixel short so the bottom and right strips own the corners.
    // For a 75 by 25 ring, the top row covers x 0 to 73, and the right column takes x 74 for every
    // y from 0 to 24.
    fill(L, T, R - 1, T + 1, TopLeft);
    fill(L, T, L + 1, B - 1, TopLeft);
    fill(L, B - 1, R, B, BottomRight);
    fill(R - 1, T, R, B, BottomRight);
  };
  const bool focus = Focused();
  if (FDefault || focus) {
    edges(left, top, right, bottom, gfx::clWindowFrame, gfx::clWindowFrame);
    // The frame takes the outermost pixel, so the face and bevel start one pixel in.
    ++left, ++top, --right, --bottom;
  }
  fill(left, top, right, bottom, gfx::clBtnFace);
  if (FPressed) {
    // Pressed swaps the bevel colours, with the dark edges on the top and left, so the face looks
    // sunken. The second ring, one pixel in, makes the bevel two pixels wide.
    edges(left, top, right, bottom, gfx::cl3DDkShadow, gfx::clBtnHighlight);
    edges(left + 1, top + 1, right - 1, bottom - 1, gfx::clBtnShadow, gfx::cl3DLight);
  } else {
    edges(left, top, right, bottom, gfx::clBtnHighlight, gfx::cl3DDkShadow);
    edges(left + 1, top + 1, right - 1, bottom - 1, gfx::cl3DLight, gfx::clBtnShadow);
  }
  target.Font().Assign(Font());
  target.Brush().SetStyle(gfx::TBrushStyle::bsClear);
  const gfx::TSize extent = target.TextExtent(FCaption);
  const int shift = FPressed ? 1 : 0;
  // Centres the caption by its measured size, and moves it one pixel down and right when pressed.
  // For a width of 75 and a caption 31 wide, X is (75-31)/2 = 22, or 23 when pressed.
  const int textX = (Width() - extent.cx) / 2 + shift;
  const int textY = (Height() - extent.cy) / 2 + shift;
  if (!Enabled()) {
    // The platform's greyed caption: a highlight one pixel down and right
    // under the caption in the shadow colour, as if cut into the face.
    target.Font().SetColor(gfx::clBtnHighlight);
    target.TextOut(textX + 1, textY + 1, FCaption);
    target.Font().SetColor(gfx::clBtnShadow);
  }
  target.TextOut(textX, textY, FCaption);
  if (focus) {
    // The platform's focus rectangle: every other pixel, four pixels in.
    const int l = 4, t = 4, r = Width() - 4, b = Height() - 4;
    const gfx::TColor dot = gfx::clBtnText;
    // Dots fall on every second pixel counted from the rectangle's corner. Since r and b are
    // exclusive, the far lines sit at r-1 and b-1. For a 75 by 25 button, the dots run along x 4,
    // 6, ... 70 on rows 4 and 20.
    for (int x = l; x < r; ++x) {
      if ((x - l) % 2 == 0) {
        target.SetPixels(x, t, dot);
        target.SetPixels(x, b - 1, dot);
      }
    }
    for (int y = t; y < b; ++y) {
      if ((y - t) % 2 == 0) {
        target.SetPixels(l, y, dot);
        target.SetPixels(r - 1, y, dot);
      }
    }
  }
}

const rtl::TPropList& TButton::PublishedProperties() {
  // The list is built once, on the first call. It starts from the control's own list and appends,
  // in order: Cancel, Caption, Default, Enabled, the font group, TabStop, the republishable group,
  // and finally OnClick.
  static const rtl::TPropList properties = [] {
    rtl::TPropList list = TControl::PublishedProperties();
    list.push_back(rtl::BooleanProperty<TButton>("Cancel", &TButton::Cancel, &TButton::SetCancel, false));
    list.push_back(rtl::StringProperty<TButton>("Caption", &TButton::Caption, &TButton::SetCaption));
    list.push_back(rtl::BooleanProperty<TButton>("Default", &TButton::Default, &TButton::SetDefault, false));
    list.push_back(rtl::BooleanProperty<TControl>("Enabled", &TControl::Enabled, &TControl::SetEnabled, true));
    const rtl::TPropList& font = TControl::FontProperties();
    list.insert(list.end(), font.begin(), font.end());
    list.push_back(rtl::BooleanProperty<TControl>("TabStop", &TControl::TabStop, &TControl::SetTabStop, true));
    const rtl::TPropList& inherited = TControl::RepublishableProperties();
    list.insert(list.end(), inherited.begin(), inherited.end());
    list.push_back(rtl::EventProperty<TControl>("OnClick", &TControl::OnClick, &TControl::SetOnClick));
    return list;
  }();
  return properties;
}

} // namespace sonolog::controls
