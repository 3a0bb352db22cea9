#include "LiveDisplay.h"

#include "meter/dbmeter.h"
#include "platform/controls/Form.h"
#include "platform/gfx/HalfBlocks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sonolog {

int PeakPercent(const void* Bytes, std::size_t Count, const mm::WAVEFORMATEX& Format) {
  const auto* bytes = static_cast<const std::uint8_t*>(Bytes);
  int peak = 0;
  if (Format.wBitsPerSample == 16) {
    for (std::size_t i = 0; i + 1 < Count; i += 2) {
      const auto sample = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
      peak = std::max(peak, sample < 0 ? -int(sample) : int(sample));
    }
    return peak * 100 / 32768;
  }
  for (std::size_t i = 0; i < Count; ++i) peak = std::max(peak, bytes[i] < 128 ? 128 - bytes[i] : bytes[i] - 128);
  return peak * 100 / 128;
}

std::string ClockText(double Seconds) {
  const int tenths = static_cast<int>(std::lround(Seconds * 10));
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

std::string StatisticsLines(const std::string& Statistics) {
  std::string lines = Statistics;
  std::replace(lines.begin(), lines.end(), '\r', '\n');
  return lines;
}

void ShowDbfsScale(meter::Tdbmeter& Meter) {
  Meter.setgreenmax(70);
  Meter.setyellowmax(20);
  Meter.setredmax(10);
  Meter.setgreens(14);
  Meter.setyellows(4);
  Meter.setreds(2);
}

// A wide, flat meter on a form of its own size, on the dBFS scale.
struct TLiveDisplay::TMeter {
  controls::TForm Form{nullptr};
  meter::Tdbmeter* Meter;

  TMeter() : Meter(new meter::Tdbmeter(&Form)) {
    Form.SetBounds(0, 0, 60, 4);
    Meter->SetParent(&Form);
    Meter->SetBounds(0, 0, 60, 4);
    ShowDbfsScale(*Meter);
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
