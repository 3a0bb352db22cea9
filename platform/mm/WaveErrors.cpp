// The texts of the wave result codes. Input and output share one table, as the
// codes mean the same in both directions.

#include "sonolog/platform/mm/MMSystem.h"

#include <algorithm>
#include <cstring>

namespace sonolog::mm {
namespace {

// Maps each known code to its fixed text and any other code to nullptr, which GetErrorText turns
// into the MMSYSERR_BADERRNUM text.
const char* ErrorText(MMRESULT Code) {
  switch (Code) {
  case MMSYSERR_NOERROR: return "The specified command was carried out.";
  case MMSYSERR_ERROR: return "Undefined external error.";
  case MMSYSERR_BADDEVICEID: return "A device ID has been used that is out of range for your system.";
  case MMSYSERR_NOTENABLED: return "The driver was not enabled.";
  case MMSYSERR_ALLOCATED: return "The specified device is already in use. Wait until it is free, and then try again.";
  case MMSYSERR_INVALHANDLE: return "The specified device handle is invalid.";
  case MMSYSERR_NODRIVER: return "There is no driver installed on your system.";
  case MMSYSERR_NOMEM:
    return "There is not enough memory available for this task. Quit one or more applications to "
           "increase available memory, and then try again.";
  case MMSYSERR_NOTSUPPORTED:
    return "This function is not supported. Use the Capabilities function to determine which "
           "functions and messages the driver supports.";
  case MMSYSERR_BADERRNUM: return "An error number was specified that is not defined in the system.";
  case MMSYSERR_INVALFLAG: return "An invalid flag was passed to a system function.";
  case MMSYSERR_INVALPARAM: return "An invalid parameter was passed to a system function.";
  case MMSYSERR_HANDLEBUSY: return "Handle being used simultaneously on another thread (eg callback).";
  case 13: return "The given name is not known to the system.";
  case 14: return "The system configuration could not be read because it is damaged.";
  case 15: return "A key was not found in the system configuration.";
  case 16: return "The system configuration could not be read.";
  case 17: return "The system configuration could not be written.";
  case 18: return "An entry could not be removed from the system configuration.";
  case 19: return "A value was not found in the system configuration.";
  case 20: return "The driver has no means to report back to the system.";
  case MMSYSERR_LASTERROR: return "More data is available than the buffer given could hold.";
  case WAVERR_BADFORMAT:
    return "The specified format is not supported or cannot be translated. Use the Capabilities "
           "function to determine the supported formats.";
  case WAVERR_STILLPLAYING:
    return "Cannot perform this operation while media data is still playing. Reset the device, or "
           "wait until the data is finished playing.";
  case WAVERR_UNPREPARED:
    return "The wave header was not prepared. Use the Prepare function to prepare the header, and "
           "then try again.";
  case WAVERR_SYNC:
    return "Cannot open the device without using the WAVE_ALLOWSYNC flag. Use the flag, and then try "
           "again.";
  case WAVERR_DEVICELOST:
    return "The sound server was lost: the device was closed. What was recorded or played so far is kept.";
  // No text means the code is unknown; the caller picks the fallback and the result.
  default: return nullptr;
  }
}

// An unknown code still fills the buffer, with the text of MMSYSERR_BADERRNUM,
// so that a caller who shows the text without looking at the result shows
// something true.
MMRESULT GetErrorText(MMRESULT Code, char* Text, UINT Capacity) {
  // A zero capacity leaves no room even for the terminating zero, and Capacity - 1 below would
  // wrap around to the largest UINT.
  if (Text == nullptr || Capacity == 0) return MMSYSERR_INVALPARAM;
  const char* known = ErrorText(Code);
  const char* source = known ? known : ErrorText(MMSYSERR_BADERRNUM);
  // Longer texts are cut to fit with room for the terminator: with Capacity 10, "Undefined
  // external error." becomes the 9 characters "Undefined" followed by '\0'.
  const std::size_t length = std::min<std::size_t>(std::strlen(source), Capacity - 1);
  std::memcpy(Text, source, length);
  Text[length] = '\0';
  // The buffer was filled either way, so only the result tells a known code from an unknown one.
  return known ? MMSYSERR_NOERROR : MMSYSERR_BADERRNUM;
}

} // namespace

// Both directions call the same lookup, so the same code gives the same text and result for waveIn
// and waveOut.
MMRESULT waveInGetErrorTextA(MMRESULT Error, char* Text, UINT Capacity) { return GetErrorText(Error, Text, Capacity); }

MMRESULT waveOutGetErrorTextA(MMRESULT Error, char* Text, UINT Capacity) { return GetErrorText(Error, Text, Capacity); }

} // namespace sonolog::mm
