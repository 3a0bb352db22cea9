#pragma once
// sonolog record and sonolog play: a TSonolog on the chosen devices, with the
// live display while the sound runs and the final lines after it.

#include "SoundDevices.h"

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
int RunRecord(TSoundDevices& Devices, const TRecordRequest& Request, std::ostream& Out, std::ostream& Err, bool Live);
int RunPlay(TSoundDevices& Devices, const TPlayRequest& Request, std::ostream& Out, std::ostream& Err, bool Live);

} // namespace sonolog
