// Records for a few seconds (3, or the number given on the command line)
// while a level meter shows the peak of the sound in the terminal, drawn with
// colour half blocks and redrawn in place each time the recorder has taken a
// buffer from the device. The devices: the sound server, or the simulated
// ones with SONOLOG_DEVICE=virtual.
#include <sonolog/sonolog.h>

#include "platform/controls/Form.h"
#include "platform/gfx/HalfBlocks.h"
#include "recorder/SoundImage.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// The peak of the last tenth of a second of the recording, in percent of full
// scale, for the recorder's 8-bit (unsigned) and 16-bit (signed) PCM.
int PeakPercent(const recorder::TSonolog& Recorder) {
  const rtl::TMemoryStream& sound = Recorder.Sound();
  if (sound.Size() <= recorder::ImageHeaderSize) return 0;
  const mm::WAVEFORMATEX format = recorder::StoredFormat(sound);
  const std::int64_t span =
      std::min<std::int64_t>(sound.Size() - recorder::ImageHeaderSize, format.nAvgBytesPerSec / 10 / 4 * 4);
  const auto* bytes = static_cast<const std::uint8_t*>(sound.Memory()) + sound.Size() - span;
  int peak = 0;
  if (format.wBitsPerSample == 16) {
    for (std::int64_t i = 0; i + 1 < span; i += 2) {
      std::int16_t sample;
      std::memcpy(&sample, bytes + i, sizeof sample);
      peak = std::max(peak, std::abs(int(sample)));
    }
    return peak * 100 / 32768;
  }
  for (std::int64_t i = 0; i < span; ++i) peak = std::max(peak, std::abs(int(bytes[i]) - 128));
  return peak * 100 / 128;
}

} // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 3;

  // The meter on a form of its own size, whose picture goes to the terminal.
  controls::TForm form(nullptr);
  form.SetBounds(0, 0, 60, 4);
  auto* level = new meter::Tdbmeter(&form);
  level->SetParent(&form);
  level->SetBounds(0, 0, 60, 4);

  recorder::TSonolog recorder(nullptr);
  bool done = false;
  recorder.SetOnRecordingDone([&done](rtl::TObject*) { done = true; });
  if (!recorder.RecordWave()) return 1;

  // Each buffer the device returns is a message to the recorder; after each
  // one the meter shows the newest sound, in place of its last picture.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool drawn = false;
  while (recorder.Recording() && std::chrono::steady_clock::now() < end) {
    app::Application().HandleMessage();
    level->setposition(PeakPercent(recorder));
    form.Repaint();
    if (drawn) std::cout << "\x1b[" << gfx::HalfBlockLines(form.Picture().Height()) << "A";
    gfx::WriteHalfBlocks(std::cout, form.Picture());
    std::cout.flush();
    drawn = true;
  }
  recorder.Stop();
  app::Application().ProcessMessages();
  std::cout << (done ? "recorded " : "stopped ") << recorder.Sound().Size() << " bytes\n";
  return done ? 0 : 1;
}
