// The part of the pulse devices that both directions share: opening the
// stream, the waits for the server, and letting the stream go.

#include "sonolog/platform/mm/drivers/pulse/PulseDevices.h"

#include <pulse/error.h>

#include <cassert>

namespace sonolog::mm::drivers::pulse {

MMRESULT ResultOf(int PulseError) {
  switch (PulseError) {
  case PA_ERR_NOENTITY: return MMSYSERR_BADDEVICEID;
  case PA_ERR_CONNECTIONREFUSED:
  case PA_ERR_CONNECTIONTERMINATED:
  case PA_ERR_TIMEOUT:
  case PA_ERR_KILLED:
  case PA_ERR_BADSTATE: return MMSYSERR_NOTENABLED;
  case PA_ERR_NOTSUPPORTED: return WAVERR_BADFORMAT;
  default: return MMSYSERR_ERROR;
  }
}

TPulseDevice::TPulseDevice(TDeviceSetup Setup)
  : FConnection(std::move(Setup.Connection)),
    FSink(*Setup.Sink),
    FSamples(Setup.Samples),
    FMap(Setup.Map),
    FDeviceId(std::move(Setup.DeviceId)),
    FDriverLostBytes(std::move(Setup.DriverLostBytes)) {}

// A device destroyed without its close (the wave functions never do that, but
// a failed open does) must not leave callbacks pointing at it.
TPulseDevice::~TPulseDevice() {
  TPulseLock lock(*FConnection);
  ReleaseStream();
}

MMRESULT TPulseDevice::Close() {
  TPulseLock lock(*FConnection);
  ReleaseStream();
  return MMSYSERR_NOERROR;
}

MMRESULT TPulseDevice::OpenStream(TWaveDirection Direction, const pa_buffer_attr& Attributes, pa_stream_flags_t Flags) {
  assert(FConnection->LockHeld());
  if (!FConnection->Ready()) return MMSYSERR_NOTENABLED;
  FStream =
      pa_stream_new(FConnection->Context(),
                    Direction == TWaveDirection::wdIn ? "sonolog recording" : "sonolog playback", &FSamples, &FMap);
  if (FStream == nullptr) return ResultOf(pa_context_errno(FConnection->Context()));
  pa_stream_set_state_callback(FStream, &TPulseDevice::StateChanged, this);
  pa_stream_set_moved_callback(FStream, &TPulseDevice::Moved, this);
  FDirection = Direction;
  InstallCallbacks();
  // Null device names pick the server's default source and sink.
  const char* device = FDeviceId.empty() ? nullptr : FDeviceId.c_str();
  const int connected = Direction == TWaveDirection::wdIn
                            ? pa_stream_connect_record(FStream, device, &Attributes, Flags)
                            : pa_stream_connect_playback(FStream, device, &Attributes, Flags, nullptr, nullptr);
  if (connected < 0) {
    const MMRESULT result = ResultOf(pa_context_errno(FConnection->Context()));
    ReleaseStream();
    return result;
  }
  const bool settled = FConnection->Await([this] {
    const pa_stream_state_t state = pa_stream_get_state(FStream);
    return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
  });
  if (settled && pa_stream_get_state(FStream) == PA_STREAM_READY) {
    // PipeWire connects a stream that names a device it does not have to its
    // default one instead: the sound would go elsewhere than asked.
    const char* connectedTo = pa_stream_get_device_name(FStream);
    FConnectedTo = connectedTo != nullptr ? connectedTo : "";
    if (FDeviceId.empty() || FDeviceId == FConnectedTo) return MMSYSERR_NOERROR;
    ReleaseStream();
    return MMSYSERR_BADDEVICEID;
  }
  const MMRESULT result = settled ? ResultOf(pa_context_errno(FConnection->Context())) : MMSYSERR_NOTENABLED;
  ReleaseStream();
  return result;
}

void TPulseDevice::ReleaseStream() {
  assert(FConnection->LockHeld());
  CancelLookup();
  if (FStream == nullptr) return;
  pa_stream_set_state_callback(FStream, nullptr, nullptr);
  pa_stream_set_moved_callback(FStream, nullptr, nullptr);
  pa_stream_set_read_callback(FStream, nullptr, nullptr);
  pa_stream_set_write_callback(FStream, nullptr, nullptr);
  pa_stream_set_latency_update_callback(FStream, nullptr, nullptr);
  if (PA_STREAM_IS_GOOD(pa_stream_get_state(FStream))) pa_stream_disconnect(FStream);
  pa_stream_unref(FStream);
  FStream = nullptr;
}

bool TPulseDevice::Alive() const {
  assert(FConnection->LockHeld());
  return FStream != nullptr && pa_stream_get_state(FStream) == PA_STREAM_READY && FConnection->Ready();
}

MMRESULT TPulseDevice::Failure() {
  assert(FConnection->LockHeld());
  if (FBroken != MMSYSERR_NOERROR) return FBroken;
  if (!Alive()) return Break(WAVERR_DEVICELOST);
  return MMSYSERR_NOERROR;
}

MMRESULT TPulseDevice::Break(MMRESULT Result) {
  assert(FConnection->LockHeld());
  if (FBroken != MMSYSERR_NOERROR) return FBroken;
  FBroken = Result;
  ReturnBuffers();
  return FBroken;
}

MMRESULT TPulseDevice::Unconfirmed() {
  assert(FConnection->LockHeld());
  if (FBroken != MMSYSERR_NOERROR) return FBroken;
  if (!Alive()) return Break(WAVERR_DEVICELOST);
  return MMSYSERR_ERROR;
}

MMRESULT TPulseDevice::Cork(bool Corked) {
  assert(FConnection->LockHeld());
  if (MMRESULT failure = Failure()) return failure;
  const bool confirmed = Confirm([this, Corked](pa_stream_success_cb_t Done, void* Data) {
    return pa_stream_cork(FStream, Corked ? 1 : 0, Done, Data);
  });
  return confirmed ? MMSYSERR_NOERROR : Unconfirmed();
}

void TPulseDevice::StateChanged(pa_stream* Stream, void* Device) {
  auto* device = static_cast<TPulseDevice*>(Device);
  pa_threaded_mainloop_signal(device->FConnection->Loop(), 0);
  // The server went away, or dropped the stream: nothing will fill or play
  // the buffers any more, so they go back now, not at the next call.
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(Stream))) device->Break(WAVERR_DEVICELOST);
}

void TPulseDevice::Moved(pa_stream* Stream, void* Device) {
  auto* device = static_cast<TPulseDevice*>(Device);
  const char* now = pa_stream_get_device_name(Stream);
  if (device->FConnectedTo.empty() || (now != nullptr && device->FConnectedTo == now)) return;
  device->CancelLookup();
  pa_context* context = device->FConnection->Context();
  const char* name = device->FConnectedTo.c_str();
  device->FLookup = device->FDirection == TWaveDirection::wdIn
                        ? pa_context_get_source_info_by_name(context, name, &TPulseDevice::SourceLookedUp, device)
                        : pa_context_get_sink_info_by_name(context, name, &TPulseDevice::SinkLookedUp, device);
}

void TPulseDevice::SourceLookedUp(pa_context*, const pa_source_info* Info, int End, void* Device) {
  static_cast<TPulseDevice*>(Device)->LookedUp(Info != nullptr, End);
}

void TPulseDevice::SinkLookedUp(pa_context*, const pa_sink_info* Info, int End, void* Device) {
  static_cast<TPulseDevice*>(Device)->LookedUp(Info != nullptr, End);
}

// Called once with the device when it exists, then with the end of the list;
// a device that does not exist ends the list with an error at once.
void TPulseDevice::LookedUp(bool Found, int End) {
  if (Found || End == 0) return;
  CancelLookup();
  if (End < 0) Break(WAVERR_DEVICELOST);
}

void TPulseDevice::CancelLookup() {
  if (FLookup == nullptr) return;
  // A cancelled operation never calls back.
  pa_operation_cancel(FLookup);
  pa_operation_unref(FLookup);
  FLookup = nullptr;
}

} // namespace sonolog::mm::drivers::pulse
