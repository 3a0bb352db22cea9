#pragma once
// TButton: a push button with a caption.
//
// Look. A raised button face (clBtnFace, a light upper-left and a dark
// lower-right edge) with its caption centred in its font; sunken (the edges
// swapped, the caption one pixel right and down) while it is pressed; a dark
// frame around it when it is the Default button or has the focus, and a
// dotted focus rectangle inside it while it has the focus; a greyed, engraved
// caption while it is disabled (Enabled false), when it takes no clicks, no
// focus and no Enter or Escape.
//
// Clicks. A left press on the button presses it and takes the focus; moving
// off the button with the button held lets it out again and moving back in
// presses it again; the release clicks it only inside (TControl's rule). With
// the focus, Space and Enter click it. On the form, Enter clicks the Default
// button and Escape the Cancel button (TForm::KeyDown). A new button is
// 75 x 25, as on the platform, and Tab stops at it.
//
// Changing the caption, the look or the font invalidates the button; the
// picture is made at the form's next Repaint.

#include <string>

#include "sonolog/platform/controls/GraphicControl.h"

namespace sonolog::controls {

class TButton : public TGraphicControl {
public:
  explicit TButton(rtl::TComponent* AOwner);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  // Whether the button shows sunken: held down by the mouse over it.
  bool Pressed() const { return FPressed; }

  bool CanFocus() const override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void Paint() override;

  // Left, Top, Width, Height, Cancel, Caption, Default, Enabled, the font, TabStop,
  // then TControl's re-publishable members and OnClick.
  static const rtl::TPropList& PublishedProperties();

private:
  void SetPressed(bool Value);

  std::string FCaption;
  bool FDefault = false;
  bool FCancel = false;
  bool FPressed = false;
  // The left button went down on this button and is still held.
  bool FHeld = false;
};

} // namespace sonolog::controls
