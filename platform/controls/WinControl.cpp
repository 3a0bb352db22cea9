#include "platform/controls/WinControl.h"

#include "platform/controls/GraphicControl.h"
#include "platform/rtl/Exceptions.h"

namespace controls {

TWinControl::TWinControl(rtl::TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  for (TControl* control : FControls) {
    control->FParent = nullptr;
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
  TSurfaceArea area = Parent()->ClientArea();
  area.Origin = {area.Origin.X + Left(), area.Origin.Y + Top()};
  const gfx::TRect mine{area.Origin.X, area.Origin.Y, area.Origin.X + Width(), area.Origin.Y + Height()};
  area.Clip = gfx::IntersectRect(area.Clip, mine);
  return area;
}

void TWinControl::PaintControls() {
  // A control's Paint may not change the list, but it is copied so that a
  // handler that does cannot invalidate the walk.
  const std::vector<TControl*> controls = FControls;
  for (TControl* control : controls) {
    if (!control->Visible()) {
      continue;
    }
    if (auto* graphic = dynamic_cast<TGraphicControl*>(control)) {
      graphic->Paint();
    } else if (auto* container = dynamic_cast<TWinControl*>(control)) {
      container->PaintControls();
    }
  }
}

} // namespace controls
