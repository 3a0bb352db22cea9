#pragma once
// Gives a recording or a playback its time. On a real device, or on the
// simulated devices paced in real time, the sound moves by itself and a step
// only waits for the next message (a short while at most) and handles it. On
// the simulated devices unpaced, each step moves the device by one buffer, so
// a recording of S seconds holds S seconds of samples however fast the
// machine runs.

#include "SoundDevices.h"

namespace sonolog {

class TSoundPump {
public:
  // Unless Realtime, the simulated devices run unpaced.
  TSoundPump(TSoundDevices& Devices, bool Realtime);

  // Handles the waiting messages after moving the input (Recording) or the
  // output by one buffer of BufferBytes, or after that wait. Returns the
  // seconds of sound time that passed: a buffer's worth of bytes at
  // BytesPerSecond when stepped, the wall time otherwise.
  double Step(bool Recording, std::uint32_t BufferBytes, double BytesPerSecond);

private:
  mm::drivers::TVirtualWaveDriver* FStepped = nullptr;
};

} // namespace sonolog
