#pragma once
// TForm: a top-level container that owns the surface its controls draw on.
//
// The surface is a bitmap of the form's Width x Height (a new form is 320 x
// 240); it is filled with the form's Color when the form is made and whenever
// it is resized. Repaint makes the whole picture again, as the platform does
// when a window needs drawing: the surface is filled with Color and every
// visible control paints. Controls that draw by themselves between two
// repaints leave their pixels on the surface. A new form's Color is
// clBtnFace, as on the platform, which draws as 0x00F0F0F0 here. Left and Top place the form on
// the screen and do not move its picture.

#include <string>

#include "platform/controls/WinControl.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Color.h"

namespace controls {

class TForm : public TWinControl {
public:
  explicit TForm(rtl::TComponent* AOwner);

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  TSurfaceArea ClientArea() const override;

  gfx::TColor Color() const { return FColor; }
  void SetColor(gfx::TColor Value) { FColor = Value; }

  const gfx::TBitmap& Picture() const { return FSurface; }
  void Repaint();
  // Writes the picture as it stands, as gfx::SaveBitmapToFile does.
  void SaveToFile(const std::string& FileName) const;

private:
  void Erase();

  // Mutable because ClientArea, a query, hands out the surface to draw on.
  mutable gfx::TBitmap FSurface;
  gfx::TColor FColor = gfx::clBtnFace;
};

} // namespace controls
