// The live display's meter: the level meter component, wide and flat on a
// form of its own size, on the dBFS scale, drawn in colour half blocks.

#include "LiveDisplay.h"

#include "sonolog/meter/LevelBallistics.h"
#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/gfx/HalfBlocks.h"

namespace sonolog {
namespace {

class TComponentMeter : public TLiveMeter {
public:
  TComponentMeter() : FMeter(new meter::Tdbmeter(&FForm)) {
    FForm.SetBounds(0, 0, 60, 4);
    FMeter->SetParent(&FForm);
    FMeter->SetBounds(0, 0, 60, 4);
    meter::ShowDbfsScale(*FMeter);
  }

  int Draw(std::ostream& Out, int Position) override {
    FMeter->setposition(Position);
    FForm.Repaint();
    gfx::WriteHalfBlocks(Out, FForm.Picture());
    return gfx::HalfBlockLines(FForm.Picture().Height());
  }

private:
  controls::TForm FForm{nullptr};
  // Owned by the form.
  meter::Tdbmeter* FMeter;
};

} // namespace

std::unique_ptr<TLiveMeter> MakeLiveMeter() { return std::make_unique<TComponentMeter>(); }

} // namespace sonolog
