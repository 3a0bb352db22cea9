#include "platform/controls/WinControl.h"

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

void TWinControl::PaintControls() {
  // A control's Paint may not change the list, but it is copied so that a
  // handler that does cannot invalidate the walk.
  const std::vector<TControl*> Controls = FControls;
  for (TControl* Control : Controls) {
    if (!Control->Visible()) {
      continue;
    }
    if (auto* Graphic = dynamic_cast<TGraphicControl*>(Control)) {
      Graphic->Paint();
    } else if (auto* Container = dynamic_cast<TWinControl*>(Control)) {
      Container->PaintControls();
    }
  }
}

} // namespace controls
