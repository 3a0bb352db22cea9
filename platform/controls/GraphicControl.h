#pragma once
// TGraphicControl: a control without a surface of its own. It draws on its
// parent's surface, at its own place, through Canvas, and is told to draw by
// its virtual Paint.
//
// Canvas points the control's canvas at that place each time it is asked for:
// canvas (0, 0) is the control's top-left pixel, and only the pixels inside
// the control and inside its parents can change. A control with no parent, or
// whose parents reach no form, has nothing to draw on: Canvas raises
// EInvalidOperation "Control 'NAME' has no parent window", NAME being the
// control's name, or its class name while it has none.

#include "sonolog/platform/controls/Control.h"
#include "sonolog/platform/gfx/Canvas.h"

namespace sonolog::controls {

class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(rtl::TComponent* AOwner);

  gfx::TCanvas& Canvas();
  // Draws the control on Canvas; the default draws nothing.
  virtual void Paint() {}

private:
  gfx::TCanvas FCanvas;
};

} // namespace sonolog::controls
