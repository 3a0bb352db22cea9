#include "platform/controls/Form.h"

#include "platform/gfx/Canvas.h"
#include "platform/gfx/PictureFiles.h"

namespace controls {

TForm::TForm(rtl::TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 320, 240); }

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (AWidth < 0 || AHeight < 0) {
    throw rtl::ERangeError();
  }
  // The surface is resized first: if it cannot be, the form keeps its size.
  const bool resized = AWidth != FSurface.Width() || AHeight != FSurface.Height();
  FSurface.SetSize(AWidth, AHeight);
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (resized) {
    Erase();
  }
}

TSurfaceArea TForm::ClientArea() const { return {&FSurface, {0, 0}, FSurface.BoundsRect()}; }

void TForm::Erase() {
  gfx::TCanvas& canvas = FSurface.Canvas();
  canvas.Brush().SetStyle(gfx::TBrushStyle::bsSolid);
  canvas.Brush().SetColor(FColor);
  canvas.FillRect(FSurface.BoundsRect());
}

void TForm::Repaint() {
  Erase();
  PaintControls();
}

void TForm::SaveToFile(const std::string& FileName) const { gfx::SaveBitmapToFile(FSurface, FileName); }

} // namespace controls
