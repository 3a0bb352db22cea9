#pragma once
// Controls for the tests: a graphic control that fills as much of its canvas
// as it can, so that the picture shows exactly where it may draw.

#include "sonolog/platform/controls/GraphicControl.h"

namespace sonolog::controls::testing {

class TFillingControl : public TGraphicControl {
public:
  TFillingControl(rtl::TComponent* AOwner, gfx::TColor AColor) : TGraphicControl(AOwner), FColor(AColor) {}

  void Paint() override {
    gfx::TCanvas& target = Canvas();
    target.Pen().SetColor(FColor);
    target.Brush().SetColor(FColor);
    target.Rectangle(-1000, -1000, 1000, 1000);
  }

private:
  gfx::TColor FColor;
};

} // namespace sonolog::controls::testing
