#pragma once
// The input and output devices of the pulse driver, one server stream each.
// Internal to the driver; PulseWaveDriver.h describes what they do.
//
// Every member that touches the stream or the device's queue runs with the
// main loop's lock held: the owner thread takes it in each TWaveDevice call,
// and libpulse holds it while it runs the callbacks on its loop thread. So the
// lock guards the queue, the fill and write positions, and the flags. The one
// exception is the input's queue, which has a lock of its own, so that
// requeueing a recorded buffer never waits for the loop thread (below).
//
// A device breaks when its server goes away (WAVERR_DEVICELOST) or when the
// server refuses to take or give bytes while the stream still stands
// (MMSYSERR_ERROR: the sound would have a gap that nobody is told of). A
// broken device has returned every buffer it held, with the bytes they carry,
// and refuses new buffers, starts, pauses and restarts with the code it broke
// with; stop, reset and close succeed, so that the usual close sequence
// releases it.

#include "sonolog/platform/mm/WaveDriver.h"
#include "sonolog/platform/mm/drivers/pulse/PulseConnection.h"

#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sonolog::mm::drivers::pulse {

// What a device is opened with.
struct TDeviceSetup {
  std::shared_ptr<TPulseConnection> Connection;
  TWaveBufferSink* Sink = nullptr;
  // The sample format, rate and channel count of the stream.
  pa_sample_spec Samples{};
  pa_channel_map Map{};
  // The driver's count of lost bytes, which outlives the driver if need be.
  std::shared_ptr<std::atomic<std::uint64_t>> DriverLostBytes;
  // The server's name of the source or sink; empty: the server's default.
  std::string DeviceId;
};

// The result code for a libpulse error number.
MMRESULT ResultOf(int PulseError);

// What both directions share: the stream's life and the waits for the server.
class TPulseDevice : public TWaveDevice {
public:
  explicit TPulseDevice(TDeviceSetup Setup);
  ~TPulseDevice() override;
  TPulseDevice(const TPulseDevice&) = delete;
  TPulseDevice& operator=(const TPulseDevice&) = delete;

  MMRESULT Close() override;

protected:
  // Lock held. Creates the stream, lets the derived device install its
  // callbacks, connects it and waits until the server has set it up.
  MMRESULT OpenStream(TWaveDirection Direction, const pa_buffer_attr& Attributes, pa_stream_flags_t Flags);
  virtual void InstallCallbacks() = 0;
  // Lock held. Stops the stream's callbacks and lets it go; the device is then inert.
  virtual void ReleaseStream();

  // Lock held: whether the stream still works.
  bool Alive() const;
  // Lock held: why the device can take no more work, or MMSYSERR_NOERROR. A
  // stream found dead here breaks the device first.
  MMRESULT Failure();
  // Lock held: breaks the device with Result unless it is broken already, and
  // returns every queued buffer (ReturnBuffers). Returns the code it is broken with.
  MMRESULT Break(MMRESULT Result);
  // Lock held: the code for a request that the server did not confirm. A dead
  // stream or connection breaks the device (WAVERR_DEVICELOST); a live stream
  // whose server refused or did not answer in time leaves it as it is.
  MMRESULT Unconfirmed();
  // Lock held: corks or uncorks and waits for the server's confirmation.
  MMRESULT Cork(bool Corked);
  // Lock held, once, when the device breaks: gives every queued buffer back.
  virtual void ReturnBuffers() = 0;
  // Lock held: runs Start (a libpulse call that takes a success callback) and
  // waits for the server's confirmation.
  template <typename TStart>
  bool Confirm(TStart Start) {
    return FConnection->AwaitOperation(Start(&TPulseConnection::SignalWhenDone, FConnection->Loop()));
  }

  const std::shared_ptr<TPulseConnection> FConnection;
  TWaveBufferSink& FSink;
  const pa_sample_spec FSamples;
  const pa_channel_map FMap;
  const std::string FDeviceId;
  const std::shared_ptr<std::atomic<std::uint64_t>> FDriverLostBytes;
  pa_stream* FStream = nullptr;
  std::deque<WAVEHDR*> FQueue;
  // What the device broke with; MMSYSERR_NOERROR while it works. Written
  // with the main loop's lock held; the input's Queue reads it without.
  std::atomic<MMRESULT> FBroken{MMSYSERR_NOERROR};

private:
  static void StateChanged(pa_stream* Stream, void* Device);
  // The server moves a stream whose source or sink goes away (a microphone
  // unplugged) to another one; a person may move it too. A stream moved off a
  // device that no longer exists breaks the device (WAVERR_DEVICELOST), so
  // that the sound never goes on from or to another device unasked.
  static void Moved(pa_stream* Stream, void* Device);
  static void SourceLookedUp(pa_context* Context, const pa_source_info* Info, int End, void* Device);
  static void SinkLookedUp(pa_context* Context, const pa_sink_info* Info, int End, void* Device);
  void LookedUp(bool Found, int End);
  void CancelLookup();

  // The server's name of the device the stream was connected to at the open,
  // and the lookup that asks whether it still exists.
  std::string FConnectedTo;
  TWaveDirection FDirection = TWaveDirection::wdOut;
  pa_operation* FLookup = nullptr;
};

// Input: captured bytes fill the head buffer.
//
// The loop thread returns a full buffer while it holds the main loop's lock,
// and the owner thread, woken by that, requeues the buffer at once. Were Queue
// to take the main loop's lock, it would nearly always find it held and sleep
// until the loop thread went back to waiting: a second pair of context
// switches for every buffer. So FQueue has a lock of its own, FQueueLock,
// taken alone by Queue and inside the main loop's lock everywhere else; it is
// never held while a buffer is handed to the sink. FHeadFill belongs to
// whoever holds the main loop's lock; the head buffer's bytes are the
// device's while it is queued, so they are written without FQueueLock.
class TPulseInput final : public TPulseDevice {
public:
  explicit TPulseInput(TDeviceSetup Setup) : TPulseDevice(std::move(Setup)) {}
  // Lock held.
  MMRESULT Open();

  MMRESULT Queue(WAVEHDR* Header) override;
  MMRESULT Start() override;
  MMRESULT Stop() override;
  MMRESULT Pause() override { return MMSYSERR_NOTSUPPORTED; }
  MMRESULT Restart() override { return MMSYSERR_NOTSUPPORTED; }
  MMRESULT Reset() override;
  std::uint64_t LostInputBytes() const override { return FLostBytes.load(); }
  // An input plays nothing.
  std::uint64_t PlayedBytes() const override { return 0; }

private:
  void InstallCallbacks() override;
  void ReturnBuffers() override;
  static void Readable(pa_stream* Stream, std::size_t Bytes, void* Device);
  // Moves what the stream holds into the buffers, or drops it when Keep is
  // false. A read that fails counts what the stream held as lost and breaks
  // the device.
  void Take(bool Keep);
  // Take on a stream known to be alive that holds Readable bytes
  // (pa_stream_readable_size's answer, -1 for a failure).
  void Read(bool Keep, std::size_t Readable);
  // Breaks the device after a failed read.
  void Unreadable();
  void Deliver(const std::uint8_t* Data, std::size_t Bytes);
  void Lose(std::size_t Bytes);
  // The head buffer, or nullptr when none is queued.
  WAVEHDR* Head();
  // Returns the head buffer with FHeadFill bytes; false when none is queued.
  bool ReturnHead();

  bool FStarted = false;
  DWORD FHeadFill = 0;
  std::mutex FQueueLock;
  // Read without the lock by LostInputBytes.
  std::atomic<std::uint64_t> FLostBytes{0};
};

// Output: buffers go to the server as it asks and return once played.
class TPulseOutput final : public TPulseDevice {
public:
  explicit TPulseOutput(TDeviceSetup Setup) : TPulseDevice(std::move(Setup)) {}
  // The timer goes with the stream, while this part of the device still exists.
  ~TPulseOutput() override;
  // Lock held.
  MMRESULT Open();

  MMRESULT Queue(WAVEHDR* Header) override;
  MMRESULT Start() override { return MMSYSERR_NOTSUPPORTED; }
  MMRESULT Stop() override { return MMSYSERR_NOTSUPPORTED; }
  MMRESULT Pause() override;
  MMRESULT Restart() override;
  MMRESULT Reset() override;
  std::uint64_t PlayedBytes() const override;

private:
  void InstallCallbacks() override;
  void ReturnBuffers() override { ReturnAll(); }
  void ReleaseStream() override;
  static void Writable(pa_stream* Stream, std::size_t Bytes, void* Device);
  static void TimingChanged(pa_stream* Stream, void* Device);
  static void Tick(pa_mainloop_api* Api, pa_time_event* Event, const struct timeval* Time, void* Device);
  static void TimingUpdated(pa_stream* Stream, int Success, void* Device);
  static void Drained(pa_stream* Stream, int Success, void* Device);
  // Hands the server as many queued bytes as it asks for. False when a write
  // failed; the device is broken then.
  bool Feed();
  bool Write(const void* Data, std::size_t Bytes);
  // Returns the buffers whose last byte has been played, and sets the timer
  // for the next one.
  void ReturnPlayed();
  // Returns the buffers handed over whole that end at End or before, which
  // have been played.
  void ReturnThrough(std::int64_t End);
  // Moves FFurthestPlayed up to what the server's clock, a completed drain
  // or a stream played out says has been heard. Lock held; not while corked.
  void NotePlayed() const;
  // Sets the timer for when the first buffer not returned will have been
  // played by the estimate (at most RetryUsec ahead when it is Overdue), or
  // stops it when nothing is to be waited for.
  void Arm(bool Overdue);
  bool PlayedOut() const;
  // Whether every queued buffer has been handed over whole: nothing more is
  // coming for now.
  bool AllHandedOver() const { return FEnds.size() == FQueue.size(); }
  // Asks the server to play out everything written so far, once every
  // queued buffer has been handed over, unless a drain runs or has covered it.
  void DrainWhenAllHandedOver();
  void CancelDrain();
  void ReturnAll();
  // Asks the server for fresh timing info unless a request is on its way.
  void RequestTiming();

  // FQueue[i] for i < FEnds.size() has been handed over whole; FEnds[i] is the
  // stream position just past its last whole frame.
  std::deque<std::int64_t> FEnds;
  // Bytes of the first buffer not yet handed over whole that have been taken.
  DWORD FOffset = 0;
  // The start of a frame that a buffer ended in the middle of; the next buffer completes it.
  std::vector<std::uint8_t> FCarry;
  // The stream position just past the last byte handed to the server.
  std::int64_t FWritten = 0;
  // Paused by the application; corked by a reset until the next buffer comes.
  bool FPaused = false;
  bool FHeldByReset = false;
  // Fires once for each buffer, when its end should have been played, rather
  // than at a fixed rate: the device wakes for what it has to do only.
  pa_time_event* FTimer = nullptr;
  bool FArmed = false;
  // The end of the buffer the timer is set for.
  std::int64_t FArmedEnd = 0;
  // The playing position that ReturnPlayed found; -1 while it is not known.
  std::int64_t FPlayed = -1;
  pa_operation* FTimingRequest = nullptr;
  // The drain under way and the write position it was asked at; the write
  // position of the last drain that completed (-1: none since the last reset):
  // the buffers that end there or before have all been played by the server.
  pa_operation* FDrain = nullptr;
  std::int64_t FDrainEnd = 0;
  std::int64_t FDrainedEnd = -1;
  // The stream position where the playing since the open or the last reset
  // began, and the furthest known played since (by the server's clock, a
  // completed drain, or a buffer returned): the count never goes back, even
  // when the server's clock does or can no longer be asked (a lost server).
  std::int64_t FPositionBase = 0;
  mutable std::int64_t FFurthestPlayed = 0;
};

} // namespace sonolog::mm::drivers::pulse
