#include "SoundPump.h"

#include "platform/app/Application.h"

#include <chrono>

namespace sonolog {

TSoundPump::TSoundPump(TSoundDevices& Devices, bool Realtime) {
  if (Realtime || Devices.Simulated() == nullptr) return;
  FStepped = Devices.Simulated();
  FStepped->SetPaced(false);
}

double TSoundPump::Step(bool Recording, std::uint32_t BufferBytes, double BytesPerSecond) {
  double passed = 0;
  if (FStepped == nullptr) {
    // Woken by the device's next message, so that a buffer is handled as soon
    // as it comes; otherwise only as often as the keyboard, the signals and
    // the display need a look.
    const auto start = std::chrono::steady_clock::now();
    app::WaitMessage(std::chrono::milliseconds(100));
    passed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } else {
    // The output's buffers may be shorter than BufferBytes at the end; the
    // played record tells what really went out.
    const std::size_t before = Recording ? 0 : FStepped->Played().size();
    const bool moved = Recording ? FStepped->DeliverInput(BufferBytes) : FStepped->FinishOutput();
    const double bytes = !moved ? 0 : Recording ? BufferBytes : double(FStepped->Played().size() - before);
    passed = BytesPerSecond > 0 ? bytes / BytesPerSecond : 0;
  }
  app::Application().ProcessMessages();
  return passed;
}

} // namespace sonolog
