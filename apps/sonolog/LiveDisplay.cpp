/*
 * Turns the statistics' carriage returns into line breaks. It redraws the live meter and one
 * status line in place, at most every 100 ms, or at once on the first draw.
 */
#include "LiveDisplay.h"

#include <algorithm>

namespace sonolog {

std::string StatisticsLines(const std::string& Statistics) {
  std::string lines = Statistics;
  std::replace(lines.begin(), lines.end(), '\r', '\n');
  return lines;
}

TLiveDisplay::TLiveDisplay(std::ostream& Out, bool Enabled) : FOut(Out), FEnabled(Enabled) {
  if (Enabled) FMeter = MakeLiveMeter();
}

TLiveDisplay::~TLiveDisplay() = default;

bool TLiveDisplay::Due() const {
  return FEnabled &&
         (FLinesDrawn == 0 || std::chrono::steady_clock::now() - FLastDrawn >= std::chrono::milliseconds(100));
}

void TLiveDisplay::Show(int Position, const std::string& Status) {
  if (!Due()) return;
  FLastDrawn = std::chrono::steady_clock::now();
  // Back to the top of the previous drawing, which is then drawn over.
  if (FLinesDrawn > 0) FOut << "\x1b[" << FLinesDrawn << "A\r";
  const int meterLines = FMeter ? FMeter->Draw(FOut, std::clamp(Position, 0, 100)) : 0;
  // Erasing the whole line keeps a shorter status from leaving the end of the longer one behind.
  FOut << "\x1b[2K" << Status << "\n" << std::flush;
  FLinesDrawn = meterLines + 1;
}

} // namespace sonolog
