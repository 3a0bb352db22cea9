#include "platform/controls/GraphicControl.h"

#include "platform/controls/Form.h"
#include "platform/controls/WinControl.h"
#include "platform/rtl/Exceptions.h"

namespace controls {

TGraphicControl::TGraphicControl(rtl::TComponent* AOwner) : TControl(AOwner) {}

gfx::TCanvas& TGraphicControl::Canvas() {
  const TSurfaceArea area = Parent() != nullptr ? Parent()->ClientArea() : TSurfaceArea{};
  if (area.Surface == nullptr) {
    throw rtl::EInvalidOperation("Control '" + (Name().empty() ? ClassName() : Name()) + "' has no parent window");
  }
  const gfx::TPoint Origin{area.Origin.X + Left(), area.Origin.Y + Top()};
  const gfx::TRect Mine{Origin.X, Origin.Y, Origin.X + Width(), Origin.Y + Height()};
  const gfx::TRect Clip = gfx::IntersectRect(area.Clip, Mine);
  FCanvas.SetSurface(area.Surface, Origin, Clip);
  // A control that draws by itself, outside a repaint, reaches the surface
  // only through here: its pixels are then among those the window is shown.
  if (TForm* Form = GetParentForm(this)) {
    Form->SurfaceDrawn(Clip);
  }
  return FCanvas;
}

} // namespace controls
