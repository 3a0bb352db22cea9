#include "sonolog/platform/controls/GraphicControl.h"

#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/controls/WinControl.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls {

TGraphicControl::TGraphicControl(rtl::TComponent* AOwner) : TControl(AOwner) {}

gfx::TCanvas& TGraphicControl::Canvas() {
  const TSurfaceArea area = Parent() != nullptr ? Parent()->ClientArea() : TSurfaceArea{};
  if (area.Surface == nullptr) {
    throw rtl::EInvalidOperation("Control '" + (Name().empty() ? ClassName() : Name()) + "' has no parent window");
  }
  const gfx::TPoint origin{area.Origin.X + Left(), area.Origin.Y + Top()};
  const gfx::TRect mine{origin.X, origin.Y, origin.X + Width(), origin.Y + Height()};
  const gfx::TRect clip = gfx::IntersectRect(area.Clip, mine);
  FCanvas.SetSurface(area.Surface, origin, clip);
  // A control that draws by itself, outside a repaint, reaches the surface
  // only through here: its pixels are then among those the window is shown.
  if (TForm* form = GetParentForm(this)) {
    form->SurfaceDrawn(clip);
  }
  return FCanvas;
}

} // namespace sonolog::controls
