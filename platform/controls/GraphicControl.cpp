#include "platform/controls/GraphicControl.h"

#include "platform/controls/WinControl.h"
#include "platform/rtl/Exceptions.h"

namespace controls {

TGraphicControl::TGraphicControl(rtl::TComponent* AOwner) : TControl(AOwner) {}

gfx::TCanvas& TGraphicControl::Canvas() {
  const TSurfaceArea area = Parent() != nullptr ? Parent()->ClientArea() : TSurfaceArea{};
  if (area.Surface == nullptr) {
    throw rtl::EInvalidOperation("Control '" + (Name().empty() ? ClassName() : Name()) +
                                 "' has no parent window");
  }
  const gfx::TPoint origin{area.Origin.X + Left(), area.Origin.Y + Top()};
  const gfx::TRect mine{origin.X, origin.Y, origin.X + Width(), origin.Y + Height()};
  FCanvas.SetSurface(area.Surface, origin, gfx::IntersectRect(area.Clip, mine));
  return FCanvas;
}

} // namespace controls
