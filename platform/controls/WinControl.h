#pragma once
// TWinControl: a control that parents other controls and gives them a place to
// draw.
//
// Its controls draw on one surface bitmap, the one of the form above them.
// ClientArea tells where this control's client area lies on that surface and
// which of its pixels may be drawn: those inside this control and inside
// every parent above it. Without a form above, there is no surface.

#include <vector>

#include "sonolog/platform/controls/Control.h"
#include "sonolog/platform/gfx/Bitmap.h"

namespace sonolog::controls {

struct TSurfaceArea {
  gfx::TBitmap* Surface = nullptr; // nullptr: nothing to draw on
  gfx::TPoint Origin;              // the client area's (0, 0) on the surface
  gfx::TRect Clip;                 // the drawable pixels, in surface coordinates
};

class TWinControl : public TControl {
public:
  explicit TWinControl(rtl::TComponent* AOwner);
  // The controls still on it lose their parent; they are not destroyed.
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  // Raises ERangeError for an index outside 0..ControlCount()-1.
  TControl* Controls(int Index) const;

  virtual TSurfaceArea ClientArea() const;

  // Paints the visible controls, in the order they arrived: graphic controls
  // by their Paint, containers by painting theirs. With Damage (surface
  // coordinates), only those whose pixels meet it.
  void PaintControls();
  void PaintControls(const gfx::TRect& Damage);

  // The visible, enabled control that shows at Point (in this control's
  // client pixels): the last arrived of those that hold it, and inside a
  // container the control of the container that does; this control when none
  // does. A disabled control is passed by, so what lies under it answers.
  TControl* ControlAtPos(gfx::TPoint Point);

private:
  friend class TControl;
  std::vector<TControl*> FControls;
};

} // namespace sonolog::controls
