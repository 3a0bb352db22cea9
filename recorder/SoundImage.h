#pragma once
// The sound image: a complete RIFF WAVE byte image held in a memory stream.
//
// One writer and two readers. The recording writes a 46-byte header, appends
// the recorded bytes and completes the two size fields. The validation reads the
// header at fixed offsets; the playback parse searches the data chunk and leaves
// the position on the first sample byte. The readers follow different rules and
// fail differently, and both share the image's one position with the writer.
//
// A field cut short by the end of the image reads its missing bytes as zero.

#include "sonolog/platform/mm/MMSystem.h"
#include "sonolog/platform/rtl/Streams.h"

#include <cstdint>

namespace sonolog::recorder {

// RIFF header (12) + format chunk header (8) + 18-byte format block + data chunk header (8).
inline constexpr std::int64_t ImageHeaderSize = 46;
// Images shorter than this hold no sound and are not parsed.
inline constexpr std::int64_t ShortestParsedImage = 16;

// Empties the image and writes the header for Format; the two size fields are
// written as 0 until CompleteImageSizes. The position is then 46.
void WriteImageHeader(rtl::TMemoryStream& Image, const mm::WAVEFORMATEX& Format);

// The 18-byte format block the recorder's header holds at offset 20, read
// without moving the position; all zero for an image too short to hold it.
mm::WAVEFORMATEX StoredFormat(const rtl::TMemoryStream& Image);

// Writes recorded bytes at the current position.
void AppendSamples(rtl::TMemoryStream& Image, const void* Bytes, std::int64_t Count);

// Fills in the RIFF size (n - 8, offset 4) and the data size (n - 46, offset 42)
// of an image of n bytes that starts with the recorder's header. Position 46.
// Any stream will do, so that a file written as the sound arrived is completed
// by the same rule as the image in memory.
void CompleteImageSizes(rtl::TStream& Image);

// What a reader takes out of the format chunk. Only the first 18 bytes of the
// body are ever used (the query and the device read the 18-byte record), so the
// rest of a large declared body is stepped over, never allocated.
struct TFormatChunk {
  std::int32_t Size = 0;    // the declared format chunk size
  mm::WAVEFORMATEX Head{};  // the body's first 18 bytes; bytes it lacks read as zero
  mm::WAVEFORMATEX Block{}; // the format block the reader works with
};

struct TValidationParse {
  TFormatChunk Format;
  std::int64_t SampleBytes = 0; // from offset 46 + cbSize to the end; negative when shorter
};

// The validation reads nothing behind the format block: the RIFF header (12),
// the format chunk header (8) and the first 18 bytes of the format chunk body.
// So an image is judged from this many of its first bytes and its size alone,
// whether it lies in memory or in a file of any length.
inline constexpr std::int64_t ValidationHeadSize = 38;

// Fixed-offset reading for the statistics, from the start of Head. Head holds
// the image's first ValidationHeadSize bytes (all of a shorter image): the
// image itself, or only that much of it; ImageSize is the whole image's size,
// of which the sample byte count is taken. Raises Exception "Not a Valid Wave
// File" for a bad header; expects an image of at least ShortestParsedImage
// bytes. Leaves Head's position at 46 + cbSize, or where a failing read left it.
TValidationParse ParseForValidation(rtl::TStream& Head, std::int64_t ImageSize);
// The same on a whole image in memory.
TValidationParse ParseForValidation(rtl::TMemoryStream& Image);

struct TPlaybackParse {
  TFormatChunk Format;
  std::int32_t DataSize = 0;
};

// Reading for the playback: header tests, data chunk search, 18- or 14-byte
// format copy. Fails with the assertions "RIFF not found", "FileSize to small",
// "Not a WAVE file", "fmt marker not found", "FormatSize to small",
// "data marker not found", "DataSize to small", "TWAVEFORMAT wasnt copied".
// Leaves the position on the first sample byte.
TPlaybackParse ParseForPlayback(rtl::TMemoryStream& Image);

} // namespace sonolog::recorder
