/*
 * Keeps this control's child list, finds where its client area lies on the form's surface, paints
 * the children and hit-tests them. ClientArea walks up the parents: each level adds its Left and
 * Top to its parent's origin and narrows the clip to its own bounds. PaintControls and
 * ControlAtPos recurse into child containers.
 */
#include "sonolog/platform/controls/WinControl.h"

#include <climits>

#include "sonolog/platform/controls/GraphicControl.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::controls {

TWinControl::TWinControl(rtl::TComponent* AOwner) : TControl(AOwner) {}

// Clearing FParent leaves no child pointing at this control once it is gone.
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
  // With the parent's origin at (10, 20), Left 5, Top 3, Width 100 and Height 50, the origin
  // becomes (15, 23) and the clip is cut to {15, 23, 115, 73}.
  TSurfaceArea area = Parent()->ClientArea();
  area.Origin = {area.Origin.X + Left(), area.Origin.Y + Top()};
  const gfx::TRect mine{area.Origin.X, area.Origin.Y, area.Origin.X + Width(), area.Origin.Y + Height()};
  area.Clip = gfx::IntersectRect(area.Clip, mine);
  return area;
}

// Halved limits cover any surface while keeping Right - Left within int.
void TWinControl::PaintControls() { PaintControls({INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2}); }

void TWinControl::PaintControls(const gfx::TRect& Damage) {
  const TSurfaceArea area = ClientArea();
  // A control's Paint may not change the list, but it is copied so that a
  // handler that does cannot invalidate the walk.
  const std::vector<TControl*> controls = FControls;
  for (TControl* control : controls) {
    if (!control->Visible()) {
      continue;
    }
    const gfx::TRect bounds = control->BoundsRect();
    // Child bounds are in this control's client pixels; shifting them by the origin puts them in
    // Damage's surface coordinates.
    const gfx::TRect onSurface{area.Origin.X + bounds.Left, area.Origin.Y + bounds.Top, area.Origin.X + bounds.Right,
                               area.Origin.Y + bounds.Bottom};
    if (gfx::IntersectRect(onSurface, Damage).IsEmpty()) {
      continue;
    }
    if (auto* graphic = dynamic_cast<TGraphicControl*>(control)) {
      graphic->Paint();
    } else if (auto* container = dynamic_cast<TWinControl*>(control)) {
      container->PaintControls(Damage);
    }
  }
}

TControl* TWinControl::ControlAtPos(gfx::TPoint Point) {
  // Walked backwards because the last control to arrive paints on top.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* control = *it;
    const gfx::TRect bounds = control->BoundsRect();
    if (!control->Visible() || !control->Enabled() || Point.X < bounds.Left || Point.X >= bounds.Right ||
        Point.Y < bounds.Top || Point.Y >= bounds.Bottom) {
      continue;
    }
    if (auto* container = dynamic_cast<TWinControl*>(control)) {
      // The point moves into the container's client pixels; the container answers itself if none
      // of its controls holds it.
      return container->ControlAtPos({Point.X - bounds.Left, Point.Y - bounds.Top});
    }
    return control;
  }
  return this;
}

} // namespace sonolog::controls
