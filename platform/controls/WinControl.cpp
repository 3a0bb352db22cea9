#include "platform/controls/WinControl.h"

#include <climits>

#include "platform/controls/GraphicControl.h"
#include "platform/rtl/Exceptions.h"

namespace controls {

TWinControl::TWinControl(rtl::TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  for (TControl* Control : FControls) {
    Control->FParent = nullptr;
  }
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount()) {
    throw rtl::ERangeError();
  }
  return FControls[static_cast<std::size_t>(Index)];
}

TSurfaceArea TWinControl::ClientArea() const {
  if (Parent() == nullptr) {
    return {};
  }
  TSurfaceArea Area = Parent()->ClientArea();
  Area.Origin = {Area.Origin.X + Left(), Area.Origin.Y + Top()};
  const gfx::TRect Mine{Area.Origin.X, Area.Origin.Y, Area.Origin.X + Width(), Area.Origin.Y + Height()};
  Area.Clip = gfx::IntersectRect(Area.Clip, Mine);
  return Area;
}

void TWinControl::PaintControls() { PaintControls({INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2}); }

void TWinControl::PaintControls(const gfx::TRect& Damage) {
  const TSurfaceArea Area = ClientArea();
  // A control's Paint may not change the list, but it is copied so that a
  // handler that does cannot invalidate the walk.
  const std::vector<TControl*> Controls = FControls;
  for (TControl* Control : Controls) {
    if (!Control->Visible()) {
      continue;
    }
    const gfx::TRect Bounds = Control->BoundsRect();
    const gfx::TRect OnSurface{Area.Origin.X + Bounds.Left, Area.Origin.Y + Bounds.Top,
                               Area.Origin.X + Bounds.Right, Area.Origin.Y + Bounds.Bottom};
    if (gfx::IntersectRect(OnSurface, Damage).IsEmpty()) {
      continue;
    }
    if (auto* Graphic = dynamic_cast<TGraphicControl*>(Control)) {
      Graphic->Paint();
    } else if (auto* Container = dynamic_cast<TWinControl*>(Control)) {
      Container->PaintControls(Damage);
    }
  }
}

TControl* TWinControl::ControlAtPos(gfx::TPoint Point) {
  for (auto It = FControls.rbegin(); It != FControls.rend(); ++It) {
    TControl* Control = *It;
    const gfx::TRect Bounds = Control->BoundsRect();
    if (!Control->Visible() || Point.X < Bounds.Left || Point.X >= Bounds.Right || Point.Y < Bounds.Top ||
        Point.Y >= Bounds.Bottom) {
      continue;
    }
    if (auto* Container = dynamic_cast<TWinControl*>(Control)) {
      return Container->ControlAtPos({Point.X - Bounds.Left, Point.Y - Bounds.Top});
    }
    return Control;
  }
  return this;
}

} // namespace controls
