#pragma once
// The live display of a recording or a playback: a level meter drawn in the
// terminal with colour half blocks and a status line under it, redrawn in
// place about ten times a second. Off when the output is not a terminal.

#include "sonolog/recorder/ClockText.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

namespace sonolog {

using sonolog::recorder::ClockText;

// A component's statistics, which it separates by carriage returns, one a
// line.
std::string StatisticsLines(const std::string& Statistics);

// The meter of a live display: the level at Position (0 to 100: -60 to
// 0 dBFS) drawn in terminal lines.
class TLiveMeter {
public:
  virtual ~TLiveMeter() = default;
  // Writes the meter at Position to Out; returns the lines written.
  virtual int Draw(std::ostream& Out, int Position) = 0;
};

// The program's live meter. The program that draws meters links the level
// meter component's (LiveMeter.cpp); the sound commands' own program links
// none (NoLiveMeter.cpp), returns nullptr, and hands a live run to the
// program that draws meters (SoundProgram.h) before it gets here. Without a
// meter the display draws its status line alone.
std::unique_ptr<TLiveMeter> MakeLiveMeter();

class TLiveDisplay {
public:
  TLiveDisplay(std::ostream& Out, bool Enabled);
  ~TLiveDisplay();

  // Whether Show would draw now: the display is on and a tenth of a second
  // has passed since the last drawing. Callers ask first, so that the peak and
  // the status text are worked out only for a drawing.
  bool Due() const;
  // Redraws when Due, the meter at Position (0 to 100: -60 to 0 dBFS).
  void Show(int Position, const std::string& Status);
  // Leaves the drawing where it is, so that lines written after it stay and
  // the next drawing starts below them.
  void KeepDrawn() { FLinesDrawn = 0; }

private:
  std::ostream& FOut;
  const bool FEnabled;
  std::unique_ptr<TLiveMeter> FMeter;
  std::chrono::steady_clock::time_point FLastDrawn{};
  int FLinesDrawn = 0;
};

} // namespace sonolog
