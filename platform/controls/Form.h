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
//
// Focus and keys. ActiveControl is the control on the form with the keyboard
// focus, or none. The host hands each key press to the form's KeyDown, which
// gives it to the active control first; a key that control leaves unused
// works as in the platform's dialogs: Tab and Shift+Tab move the focus to the
// next or previous control that can take it and has TabStop (in the order
// the controls arrived, depth first, wrapping round), Enter clicks the
// visible Default button, Escape the visible Cancel button. A control that
// leaves the form, or is destroyed, gives up the focus.
//
// NeedsRepaint says whether a control on the form has called Invalidate
// since the last Repaint, so that a host redraws only after a change.

#include <cstdint>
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

  TControl* ActiveControl() const { return FActiveControl; }
  // Raises EInvalidOperation for a control that is not on this form or that
  // cannot take the focus; nullptr takes the focus from every control.
  void SetActiveControl(TControl* Value);
  // Moves the focus to the next (or previous) control that Tab stops at,
  // starting after (or before) Current; nothing when there is none.
  void SelectNext(TControl* Current, bool GoForward);

  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;

  void Invalidate() { FNeedsRepaint = true; }
  bool NeedsRepaint() const { return FNeedsRepaint; }

  // Called by a control leaving the form: the focus leaves with it.
  void ControlLeaving(TControl* Control);

private:
  void Erase();
  // Whether Tab may stop at Control.
  static bool IsTabStop(const TControl& Control);

  // Mutable because ClientArea, a query, hands out the surface to draw on.
  mutable gfx::TBitmap FSurface;
  gfx::TColor FColor = gfx::clBtnFace;
  TControl* FActiveControl = nullptr;
  bool FNeedsRepaint = false;
};

// The form below which Control lies (Control itself when it is one), or
// nullptr.
TForm* GetParentForm(const TControl* Control);

} // namespace controls
