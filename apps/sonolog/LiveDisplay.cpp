#include "LiveDisplay.h"

#include "sonolog/meter/LevelBallistics.h"
#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/gfx/HalfBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sonolog {

std::string StatisticsLines(const std::string& Statistics) {
  std::string lines = Statistics;
  std::replace(lines.begin(), lines.end(), '\r', '\n');
  return lines;
}

// A wide, flat meter on a form of its own size, on the dBFS scale.
struct TLiveDisplay::TMeter {
  controls::TForm Form{nullptr};
  meter::Tdbmeter* Meter;

  TMeter() : Meter(new meter::Tdbmeter(&Form)) {
    Form.SetBounds(0, 0, 60, 4);
    Meter->SetParent(&Form);
    Meter->SetBounds(0, 0, 60, 4);
    meter::ShowDbfsScale(*Meter);
  }
};

TLiveDisplay::TLiveDisplay(std::ostream& Out, bool Enabled) : FOut(Out) {
  if (Enabled) FMeter = std::make_unique<TMeter>();
}

TLiveDisplay::~TLiveDisplay() = default;

bool TLiveDisplay::Due() const {
  return FMeter &&
         (FLinesDrawn == 0 || std::chrono::steady_clock::now() - FLastDrawn >= std::chrono::milliseconds(100));
}

void TLiveDisplay::Show(int Position, const std::string& Status) {
  if (!Due()) return;
  FLastDrawn = std::chrono::steady_clock::now();
  FMeter->Meter->setposition(std::clamp(Position, 0, 100));
  FMeter->Form.Repaint();
  // Back to the top of the previous drawing, which is then drawn over.
  if (FLinesDrawn > 0) FOut << "\x1b[" << FLinesDrawn << "A\r";
  gfx::WriteHalfBlocks(FOut, FMeter->Form.Picture());
  FOut << "\x1b[2K" << Status << "\n" << std::flush;
  FLinesDrawn = gfx::HalfBlockLines(FMeter->Form.Picture().Height()) + 1;
}

} // namespace sonolog
