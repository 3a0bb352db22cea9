#include "platform/controls/Form.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/controls/Button.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/PictureFiles.h"
#include "platform/rtl/Exceptions.h"

namespace controls {

TForm::TForm(rtl::TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 320, 240); }

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (AWidth < 0 || AHeight < 0) {
    throw rtl::ERangeError();
  }
  // The surface is resized first: if it cannot be, the form keeps its size.
  const bool Resized = AWidth != FSurface.Width() || AHeight != FSurface.Height();
  FSurface.SetSize(AWidth, AHeight);
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (Resized) {
    Erase();
  }
}

TSurfaceArea TForm::ClientArea() const { return {&FSurface, {0, 0}, FSurface.BoundsRect()}; }

void TForm::Erase() {
  gfx::TCanvas& Canvas = FSurface.Canvas();
  Canvas.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
  Canvas.Brush().SetColor(FColor);
  Canvas.FillRect(FSurface.BoundsRect());
}

void TForm::Repaint() {
  FNeedsRepaint = false;
  Erase();
  PaintControls();
}

TForm* GetParentForm(const TControl* Control) {
  while (Control != nullptr && Control->Parent() != nullptr) Control = Control->Parent();
  return const_cast<TForm*>(dynamic_cast<const TForm*>(Control));
}

void TForm::SetActiveControl(TControl* Value) {
  if (Value == FActiveControl) {
    return;
  }
  if (Value != nullptr && (GetParentForm(Value) != this || Value == this || !Value->CanFocus())) {
    throw rtl::EInvalidOperation("Cannot focus a disabled or invisible window");
  }
  TControl* Previous = FActiveControl;
  FActiveControl = Value;
  if (Previous != nullptr) {
    Previous->Invalidate();
  }
  Invalidate();
}

void TForm::ControlLeaving(TControl* Control) {
  // The control may be a container that holds the active control.
  for (const TControl* Inside = FActiveControl; Inside != nullptr; Inside = Inside->Parent()) {
    if (Inside == Control) {
      FActiveControl = nullptr;
      Invalidate();
      return;
    }
  }
}

bool TForm::IsTabStop(const TControl& Control) { return Control.TabStop() && Control.CanFocus(); }

void TForm::SelectNext(TControl* Current, bool GoForward) {
  std::vector<TControl*> Stops;
  const std::function<void(const TWinControl&)> Collect = [&](const TWinControl& Container) {
    for (int I = 0; I < Container.ControlCount(); ++I) {
      TControl* Control = Container.Controls(I);
      if (IsTabStop(*Control)) Stops.push_back(Control);
      if (const auto* Inner = dynamic_cast<const TWinControl*>(Control)) Collect(*Inner);
    }
  };
  Collect(*this);
  if (Stops.empty()) {
    return;
  }
  const auto Found = std::find(Stops.begin(), Stops.end(), Current);
  std::size_t Next = 0;
  if (Found == Stops.end()) {
    Next = GoForward ? 0 : Stops.size() - 1;
  } else {
    const std::size_t At = std::size_t(Found - Stops.begin());
    Next = GoForward ? (At + 1) % Stops.size() : (At + Stops.size() - 1) % Stops.size();
  }
  SetActiveControl(Stops[Next]);
}

void TForm::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  if (FActiveControl != nullptr) {
    FActiveControl->KeyDown(Key, Shift);
  }
  if (Key == VK_TAB) {
    Key = 0;
    SelectNext(FActiveControl, (Shift & ssShift) == 0);
    return;
  }
  if (Key != VK_RETURN && Key != VK_ESCAPE) {
    return;
  }
  // The first visible button that answers the key, depth first.
  const bool Enter = Key == VK_RETURN;
  TButton* Target = nullptr;
  const std::function<void(const TWinControl&)> Find = [&](const TWinControl& Container) {
    for (int I = 0; I < Container.ControlCount() && Target == nullptr; ++I) {
      TControl* Control = Container.Controls(I);
      if (!Control->Visible()) continue;
      if (auto* Button = dynamic_cast<TButton*>(Control); Button != nullptr && (Enter ? Button->Default() : Button->Cancel()))
        Target = Button;
      else if (const auto* Inner = dynamic_cast<const TWinControl*>(Control))
        Find(*Inner);
    }
  };
  Find(*this);
  if (Target != nullptr) {
    Key = 0;
    Target->Click();
  }
}

void TForm::SaveToFile(const std::string& FileName) const { gfx::SaveBitmapToFile(FSurface, FileName); }

} // namespace controls
