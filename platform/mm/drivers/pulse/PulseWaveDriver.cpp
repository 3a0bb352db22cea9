// The driver side of the pulse driver: the connection, the format rule and
// opening devices. The devices are in PulseInput.cpp and PulseOutput.cpp.

#include "sonolog/platform/mm/drivers/pulse/PulseWaveDriver.h"

#include "sonolog/platform/mm/drivers/pulse/PulseConnection.h"
#include "sonolog/platform/mm/drivers/pulse/PulseDevices.h"

#include <pulse/introspect.h>

namespace sonolog::mm::drivers {

using pulse::TPulseConnection;
using pulse::TPulseLock;

namespace {

// The server's sample format for a PCM bit depth; WAVE data is little-endian,
// unsigned at 8 bits and signed above, 24-bit samples packed in three bytes.
pa_sample_format_t SampleFormat(WORD Bits) {
  switch (Bits) {
  case 8: return PA_SAMPLE_U8;
  case 16: return PA_SAMPLE_S16LE;
  case 24: return PA_SAMPLE_S24LE;
  case 32: return PA_SAMPLE_S32LE;
  default: return PA_SAMPLE_INVALID;
  }
}

// What a listing of the server's sources or sinks collects; the callbacks
// run on the loop thread with the lock held, and wake the waiting thread.
struct TListing {
  pa_threaded_mainloop* Loop;
  std::vector<TWaveDeviceInfo> Devices;
  std::string DefaultSource, DefaultSink;
};

void Add(TListing& Listing, const char* Name, const char* Description, bool Monitor) {
  Listing.Devices.push_back({Description != nullptr && *Description != 0 ? Description : Name, Name, Monitor, false});
}

void SourceListed(pa_context*, const pa_source_info* Info, int End, void* Data) {
  auto& listing = *static_cast<TListing*>(Data);
  if (End == 0 && Info != nullptr)
    Add(listing, Info->name, Info->description, Info->monitor_of_sink != PA_INVALID_INDEX);
  pa_threaded_mainloop_signal(listing.Loop, 0);
}

void SinkListed(pa_context*, const pa_sink_info* Info, int End, void* Data) {
  auto& listing = *static_cast<TListing*>(Data);
  if (End == 0 && Info != nullptr) Add(listing, Info->name, Info->description, false);
  pa_threaded_mainloop_signal(listing.Loop, 0);
}

void ServerDescribed(pa_context*, const pa_server_info* Info, void* Data) {
  auto& listing = *static_cast<TListing*>(Data);
  if (Info != nullptr) {
    listing.DefaultSource = Info->default_source_name != nullptr ? Info->default_source_name : "";
    listing.DefaultSink = Info->default_sink_name != nullptr ? Info->default_sink_name : "";
  }
  pa_threaded_mainloop_signal(listing.Loop, 0);
}

} // namespace

TPulseWaveDriver::TPulseWaveDriver(std::string Server, std::chrono::milliseconds Timeout)
  : FServer(std::move(Server)), FTimeout(Timeout), FLostBytes(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

TPulseWaveDriver::~TPulseWaveDriver() = default;

std::string TPulseWaveDriver::Name() const { return "pulse"; }

bool TPulseWaveDriver::AcceptsFormat(const WAVEFORMATEX& Format) {
  const DWORD channels = Format.nChannels;
  const DWORD bits = Format.wBitsPerSample;
  const DWORD rate = Format.nSamplesPerSec;
  if (Format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (SampleFormat(Format.wBitsPerSample) == PA_SAMPLE_INVALID) return false;
  if (channels < 1 || channels > 8) return false;
  if (rate < 8000 || rate > 192000) return false;
  if (Format.nBlockAlign != channels * bits / 8) return false;
  return Format.nAvgBytesPerSec == rate * Format.nBlockAlign;
}

std::shared_ptr<TPulseConnection> TPulseWaveDriver::Connection() {
  std::lock_guard guard(FLock);
  if (FConnection) {
    TPulseLock lock(*FConnection);
    if (FConnection->Ready()) return FConnection;
  }
  // Devices still open on a broken connection keep it alive through their own
  // reference; new ones get a fresh one.
  FConnection.reset();
  std::string problem;
  FConnection = TPulseConnection::Connect(FServer, FTimeout, problem);
  FProblem = FConnection ? std::string() : problem;
  return FConnection;
}

bool TPulseWaveDriver::Connect() { return Connection() != nullptr; }

std::string TPulseWaveDriver::Problem() const {
  std::lock_guard guard(FLock);
  return FProblem;
}

MMRESULT TPulseWaveDriver::QueryFormat(TWaveDirection, const WAVEFORMATEX& Format) {
  if (!Connection()) return MMSYSERR_NOTENABLED;
  return AcceptsFormat(Format) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

std::vector<TWaveDeviceInfo> TPulseWaveDriver::ListDevices(TWaveDirection Direction) {
  auto connection = Connection();
  if (!connection) return {};
  TListing listing{connection->Loop(), {}, {}, {}};
  TPulseLock lock(*connection);
  pa_context* context = connection->Context();
  const bool listed = connection->AwaitOperation(pa_context_get_server_info(context, &ServerDescribed, &listing)) &&
                      connection->AwaitOperation(Direction == TWaveDirection::wdIn
                                                     ? pa_context_get_source_info_list(context, &SourceListed, &listing)
                                                     : pa_context_get_sink_info_list(context, &SinkListed, &listing));
  // Half a list would number the devices wrongly: a server that does not
  // answer in time lists nothing.
  if (!listed) return {};
  const std::string& defaultName = Direction == TWaveDirection::wdIn ? listing.DefaultSource : listing.DefaultSink;
  for (TWaveDeviceInfo& device : listing.Devices) device.Default = device.Id == defaultName;
  return listing.Devices;
}

MMRESULT TPulseWaveDriver::Open(TWaveDirection Direction, const WAVEFORMATEX& Format, const std::string& DeviceId,
                                TWaveBufferSink& Sink, std::unique_ptr<TWaveDevice>& Device) {
  auto connection = Connection();
  if (!connection) return MMSYSERR_NOTENABLED;
  if (!AcceptsFormat(Format)) return WAVERR_BADFORMAT;

  pulse::TDeviceSetup setup;
  setup.Connection = connection;
  setup.Sink = &Sink;
  setup.Samples.format = SampleFormat(Format.wBitsPerSample);
  setup.Samples.rate = Format.nSamplesPerSec;
  setup.Samples.channels = static_cast<std::uint8_t>(Format.nChannels);
  pa_channel_map_init_extend(&setup.Map, Format.nChannels, PA_CHANNEL_MAP_WAVEEX);
  setup.DriverLostBytes = FLostBytes;
  setup.DeviceId = DeviceId;

  MMRESULT result;
  std::unique_ptr<TWaveDevice> device;
  {
    TPulseLock lock(*connection);
    if (Direction == TWaveDirection::wdIn) {
      auto input = std::make_unique<pulse::TPulseInput>(std::move(setup));
      result = input->Open();
      device = std::move(input);
    } else {
      auto output = std::make_unique<pulse::TPulseOutput>(std::move(setup));
      result = output->Open();
      device = std::move(output);
    }
  }
  // A device that failed to open is destroyed outside the lock it takes itself.
  if (result == MMSYSERR_NOERROR) Device = std::move(device);
  return result;
}

} // namespace sonolog::mm::drivers
