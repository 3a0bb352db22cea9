#pragma once
// What "info" and "play" read of a sound file before anything else, so that
// both refuse the same files with the same words: a file that is no WAV file
// at all, and one larger than the components accept, are refused from their
// first bytes, before a byte more is read.

#include "sonolog/platform/rtl/Streams.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sonolog {

// What the validation needs of a file: its first bytes and its size. The
// file is opened and measured as LoadFromFile opens and measures it, so that
// a file it cannot open (a FIFO or a device included), or cannot read to the
// end it measured (a file cut short meanwhile), fails with the same error;
// only the head is read, so a 1 GiB file costs what a 38-byte one does. A
// file that changes meanwhile is judged by what was read: read() never
// faults the program, as a mapping that outlives its file's end would.
struct TFileHead {
  rtl::TMemoryStream Head;
  std::int64_t Size = 0;
};
TFileHead ReadFileHead(const std::string& File);

// Why the file is no sound to describe or play: "Not a Valid Wave File" for
// one that is empty or does not begin with "RIFF" (the validation's own words
// for a file that is no WAV file), or, for a RIFF WAVE file longer than the
// components accept, its size and the limit; nothing otherwise.
std::optional<std::string> SoundFileProblem(const TFileHead& File);

} // namespace sonolog
