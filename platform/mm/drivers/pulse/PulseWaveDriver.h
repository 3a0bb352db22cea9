#pragma once
// The wave driver for the machine's sound server, over the PulseAudio client
// library (libpulse), which speaks to PulseAudio and to PipeWire's pulse
// server alike. Its devices are the server's sources (the monitors of its
// sinks among them) and sinks, listed by their descriptions; an open names one
// by the server's name of it, or takes the server's default source or sink.
// Any number of devices may be open at once; the server mixes what they play.
//
// Formats: a query succeeds when the server is reachable and the format is PCM
// with 8, 16, 24 or 32 bits, 1 to 8 channels, 8000 to 192000 samples per second,
// nBlockAlign == channels * bits / 8 and nAvgBytesPerSec == rate * nBlockAlign.
// The server would convert anything, but these are the formats we promise.
// Multichannel sound takes the channel order of WAVEFORMATEXTENSIBLE.
//
// Without a reachable server every query and open returns MMSYSERR_NOTENABLED
// ("The driver was not enabled."): the driver is there, the server it needs is
// not. That keeps it apart from MMSYSERR_NODRIVER, which the wave functions
// return when no driver is installed at all. A driver that lost its server
// connects again on the next query or open.
//
// How the wave calls map onto the server's streams:
// - Input: the stream is created corked at the open; Start uncorks it, Stop
//   corks it and waits until the server has confirmed, so that every byte
//   captured before the stop reaches a buffer. Captured bytes fill the head
//   buffer; a full one is returned with its byte count. Bytes that arrive while
//   started with no buffer queued are dropped and counted (LostInputBytes);
//   losses are never silent.
// - Output: a buffer's bytes go to the server as the server asks for them, and
//   the buffer is returned once the server's playing position (from the
//   stream's timing info) has passed its last byte, not when it was handed
//   over. The end of the data is heard: the stream starts playing from a single
//   frame and waits for data rather than skipping when it runs dry. Pause
//   corks the stream, Restart uncorks it. Reset corks and flushes it, so that
//   nothing handed over is heard afterwards (not even what the sink had mixed
//   ahead), and returns every queued buffer at once; the stream plays again
//   from the next buffer queued, unless the application paused it, in which
//   case it stays paused.
// - If the server goes away while a stream is open (stopped, killed,
//   restarted), the device returns every queued buffer at once: input buffers
//   with the bytes captured so far, output buffers as they are (nothing will
//   play them). From then on it answers Queue, Start, Pause and Restart with
//   WAVERR_DEVICELOST, while Stop, Reset and Close succeed. The next query or
//   open connects again, so sound comes back with the server.
// - Failures are never silent: a write, read, cork or flush that the server
//   refuses while the stream still stands is answered with MMSYSERR_ERROR by
//   the call that asked for it; a write or read that fails on the loop thread
//   breaks the device the same way (buffers returned, later calls refused with
//   MMSYSERR_ERROR), and input bytes that could not be read count as lost.
//   Every wait for the server is bounded (5 s, unless the driver is made with
//   another bound); a request that a hung server leaves unanswered fails with
//   MMSYSERR_ERROR, an open with MMSYSERR_NOTENABLED.
//
// Latency: input arrives in fragments of 20 ms; output keeps about 150 ms in
// the server and checks its playing position every 10 ms.
//
// Threads: as WaveDriver.h says. The driver's members may be called from any
// thread; a device's from the owner thread. Buffers are returned from the
// owner thread (Stop, Reset) or from libpulse's main loop thread, always with
// the main loop's lock held; the sink takes only its own locks, so this cannot
// deadlock with a wave function, which never holds those while calling here.

#include "sonolog/platform/mm/WaveDriver.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace sonolog::mm::drivers {

namespace pulse {
class TPulseConnection;
}

class TPulseWaveDriver final : public TWaveDriver {
public:
  // Server names the server as PULSE_SERVER would ("unix:/path/to/socket");
  // empty leaves the choice to libpulse, which honours PULSE_SERVER. Nothing
  // is connected until it is needed or Connect is called. Timeout bounds
  // every wait for the server: a server that does not answer in that time
  // (a hung one) fails the call that waits.
  explicit TPulseWaveDriver(std::string Server = {},
                            std::chrono::milliseconds Timeout = std::chrono::milliseconds(5000));
  // Devices opened through the driver must be closed first (WaveDriver.h).
  ~TPulseWaveDriver() override;
  TPulseWaveDriver(const TPulseWaveDriver&) = delete;
  TPulseWaveDriver& operator=(const TPulseWaveDriver&) = delete;

  std::string Name() const override;
  MMRESULT QueryFormat(TWaveDirection Direction, const WAVEFORMATEX& Format) override;
  // The server's sources or sinks in its own order, the defaults marked; empty
  // when the server cannot be reached or does not answer within the timeout.
  // Open: MMSYSERR_BADDEVICEID when the server has no such device (or no
  // default one), MMSYSERR_ERROR when it refuses the stream for another reason.
  std::vector<TWaveDeviceInfo> ListDevices(TWaveDirection Direction) override;
  MMRESULT Open(TWaveDirection Direction, const WAVEFORMATEX& Format, const std::string& DeviceId,
                TWaveBufferSink& Sink, std::unique_ptr<TWaveDevice>& Device) override;

  // Connects now, unless connected; true when the server answers.
  bool Connect();
  // Why the last connection attempt failed, in libpulse's words; empty while connected.
  std::string Problem() const;

  // The bytes dropped by every input device of this driver since its creation.
  std::uint64_t LostInputBytes() const { return FLostBytes->load(); }

  // The format rule above, without asking the server.
  static bool AcceptsFormat(const WAVEFORMATEX& Format);

private:
  std::shared_ptr<pulse::TPulseConnection> Connection();

  mutable std::mutex FLock;
  const std::string FServer;
  const std::chrono::milliseconds FTimeout;
  std::shared_ptr<pulse::TPulseConnection> FConnection;
  std::string FProblem;
  // Shared with the devices, which count into it from the loop thread.
  std::shared_ptr<std::atomic<std::uint64_t>> FLostBytes;
};

} // namespace sonolog::mm::drivers
