#include "Commands.h"

#include "platform/app/Application.h"
#include "recorder/LevelTable.h"
#include "recorder/Sonolog.h"
#include "recorder/SoundImage.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

namespace sonolog {
namespace {

using namespace std::chrono_literals;

// Runs the message loop until Done says so or the time is up; the devices
// post their buffers from their own thread, so the loop polls briefly.
bool RunMessagesUntil(const std::function<bool()>& Done, std::chrono::milliseconds Limit) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    app::Application().ProcessMessages();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string Lines(std::string Text) {
  for (char& c : Text)
    if (c == '\r') c = '\n';
  return Text;
}

// A 440 Hz tone for 16-bit stereo input, so that the recording holds a real sound.
std::uint8_t ToneByte(std::uint64_t Position) {
  const std::uint64_t frame = Position / 4;
  const double value = 8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * double(frame) / 44100.0);
  const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value)));
  return Position % 2 == 0 ? std::uint8_t(sample & 0xFF) : std::uint8_t(sample >> 8);
}

void ShowFormatSearch(recorder::TSonolog& Sonolog, std::ostream& Out) {
  Out << "Input formats, from the best level down:\n";
  for (int level = recorder::HighestLevel; level >= 0; --level) {
    const recorder::TLevelRow row = recorder::LevelRow(level);
    mm::WAVEFORMATEX format{};
    Sonolog.FillWaveFormatEx(row.Channels, row.SamplesPerSec, format);
    const bool accepted = Sonolog.IsWaveFormatSupported(&format, recorder::TWaveInOut::wioWaveIn);
    Out << "  level " << level << ": " << format.nSamplesPerSec << " Hz, " << format.nChannels << " channel(s), "
        << format.wBitsPerSample << "-bit, buffers of " << Sonolog.BufferSize() << " bytes: "
        << (accepted ? "accepted" : "refused") << "\n";
  }
}

} // namespace

int RunDemo(TSoundDevices& Devices, std::ostream& Out) {
  if (!Devices.Available()) {
    Out << "No sound system is available: " << Devices.Problem() << ".\n"
        << "The demo uses the simulated devices instead.\n";
    Devices.UseSimulatedDevices();
  }
  Out << "Sound devices: " << Devices.DriverName() << "\n";
  if (auto* simulated = Devices.Simulated()) simulated->SetInputSignal(ToneByte);

  recorder::TSonolog sonolog(nullptr);
  bool recorded = false;
  bool played = false;
  sonolog.SetOnRecordingDone([&recorded](rtl::TObject*) { recorded = true; });
  sonolog.SetOnPlayingDone([&played](rtl::TObject*) { played = true; });

  ShowFormatSearch(sonolog, Out);

  Out << "Recording 1 second at level " << sonolog.RecordingLevel() << " or the best level below it...\n";
  if (!sonolog.RecordWave()) return 1;
  const auto* format = reinterpret_cast<const mm::WAVEFORMATEX*>(
      static_cast<const char*>(sonolog.Sound().Memory()) + 20);
  const std::int64_t oneSecond = recorder::ImageHeaderSize + format->nAvgBytesPerSec;
  RunMessagesUntil([&] { return sonolog.Sound().Size() >= oneSecond; }, 5s);
  sonolog.Stop();
  if (!RunMessagesUntil([&] { return recorded; }, 5s)) {
    Out << "The recording did not close.\n";
    return 1;
  }
  Out << "Recorded " << sonolog.Sound().Size() << " bytes. Statistics:\n" << Lines(sonolog.Statistics()) << "\n";

  Out << "Playing it back...\n";
  if (!sonolog.Play()) return 1;
  if (!RunMessagesUntil([&] { return played; }, 5s)) {
    Out << "The playback did not end.\n";
    return 1;
  }
  Out << "Played back to the end.\n";
  return 0;
}

} // namespace sonolog
