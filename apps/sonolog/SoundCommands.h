#pragma once
// sonolog record and sonolog play: a TSonolog on the chosen devices, with the
// live display while the sound runs and the final lines after it.

#include "SoundDevices.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace sonolog {

struct TRecordRequest {
  std::string File;
  int Level = 5;
  // By the device's clock; without it the recording runs until Enter.
  std::optional<double> Seconds;
  // The simulated devices in real time instead of as fast as they go.
  bool Realtime = false;
  // How long the recording waits for a lost sound server or input device.
  std::chrono::milliseconds ReconnectGrace{std::chrono::seconds(30)};
  // The image size at which a file is full and the recording goes on into
  // the next one (NAME-2.wav, NAME-3.wav, ...); by default the format's
  // limit (recorder::LargestValidImage). Lowered by the tests.
  std::optional<std::int64_t> MaxImageSize;
};

struct TPlayRequest {
  std::string File;
  bool Verbose = false;
  bool Realtime = false;
};

// The live display is drawn when Live is set (the program sets it when
// standard output is a terminal). Output, errors and exit status as
// Commands.h says.
//
// RunRecord writes the sound as it arrives into the journal FILE.partial
// (Journal.h), created before the recording starts, and renames it, complete,
// over FILE at the end; a save that fails puts the recording in a recovery
// file that the error names. It stops on the time asked for, on Enter at a
// terminal, on SIGINT or SIGTERM (which stay caught until the file is whole),
// when the component shows a device message, and when the input delivers
// nothing for 3 s; whatever was recorded is saved in each case, and a device
// message or a silent device ends it with status 1. A file that reaches the
// size limit is saved and the recording goes on into NAME-2.wav, NAME-3.wav...
//
// RunPlay stops at a device message or an output that takes nothing for 3 s
// (status 1), and on SIGINT or SIGTERM (status 128 + the signal).
int RunRecord(TSoundDevices& Devices, const TRecordRequest& Request, std::ostream& Out, std::ostream& Err, bool Live);
int RunPlay(TSoundDevices& Devices, const TPlayRequest& Request, std::ostream& Out, std::ostream& Err, bool Live);

} // namespace sonolog
