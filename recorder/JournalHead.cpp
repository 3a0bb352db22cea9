/*
 * Tells from a file's first 46 bytes whether it is a journal and what format it holds. Both size
 * fields must be zero. SurvivingFormat then rebuilds the format from the block fields that still
 * agree, and that format is written into a fresh header and compared byte for byte with the
 * file's. Without a format, any one remaining tag means the format was lost.
 */
#include "sonolog/recorder/JournalHead.h"

#include "sonolog/recorder/SoundImage.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

namespace sonolog::recorder {
namespace {

// Copies rather than casts, so no alignment is needed; host byte order is harmless for the zero
// tests it serves.
std::uint32_t Int32At(const char* Head, int Offset) {
  std::uint32_t value = 0;
  std::memcpy(&value, Head + Offset, sizeof value);
  return value;
}

// The one value that the non-zero Votes agree on; nothing when they disagree
// or all are zero (lost).
std::optional<std::uint32_t> Agreed(std::initializer_list<std::uint32_t> Votes) {
  std::optional<std::uint32_t> agreed;
  for (const std::uint32_t vote : Votes) {
    // A zero field counts as lost and casts no vote.
    if (vote == 0) continue;
    if (agreed && *agreed != vote) return std::nullopt;
    agreed = vote;
  }
  return agreed;
}

// A value no field can mean, so that it outvotes nothing and spoils agreement.
constexpr std::uint32_t Impossible = 0xFFFFFFFF;

// The recorder's format that the surviving fields of Block agree on.
std::optional<mm::WAVEFORMATEX> SurvivingFormat(const mm::WAVEFORMATEX& Block) {
  if (Block.wFormatTag != 0 && Block.wFormatTag != mm::WAVE_FORMAT_PCM) return std::nullopt;
  // Mono is 8-bit and stereo 16-bit, so bits over eight give the channels (16 gives 2); other bit
  // counts vote Impossible.
  const std::uint32_t channelsByBits = Block.wBitsPerSample % 8 == 0 ? Block.wBitsPerSample / 8u : Impossible;
  const std::uint32_t channelsByAlign = Block.nBlockAlign == 0   ? 0
                                        : Block.nBlockAlign == 1 ? 1
                                        : Block.nBlockAlign == 4 ? 2
                                                                 : Impossible;
  const std::optional<std::uint32_t> channels = Agreed({Block.nChannels, channelsByBits, channelsByAlign});
  if (!channels || (*channels != 1 && *channels != 2)) return std::nullopt;
  // Block alignment is channels times bytes per sample, here channels squared: 1 for mono, 4 for
  // stereo.
  const std::uint32_t align = *channels * *channels;
  const std::uint32_t rateByBytes = Block.nAvgBytesPerSec % align == 0 ? Block.nAvgBytesPerSec / align : Impossible;
  const std::optional<std::uint32_t> rate = Agreed({Block.nSamplesPerSec, rateByBytes});
  if (!rate) return std::nullopt;

  mm::WAVEFORMATEX format{};
  format.wFormatTag = mm::WAVE_FORMAT_PCM;
  format.nChannels = static_cast<mm::WORD>(*channels);
  format.nSamplesPerSec = *rate;
  format.nBlockAlign = static_cast<mm::WORD>(align);
  format.nAvgBytesPerSec = *rate * align;
  format.wBitsPerSample = static_cast<mm::WORD>(*channels * 8);
  return format;
}

} // namespace

TJournalHead ReadJournalHead(const void* Head) {
  const auto* bytes = static_cast<const char*>(Head);
  constexpr int riffSizeOffset = 4;
  constexpr int dataSizeOffset = 42;
  // A finished file has its sizes filled in; only a journal keeps both reserved as zero.
  if (Int32At(bytes, riffSizeOffset) != 0 || Int32At(bytes, dataSizeOffset) != 0) return {};

  rtl::TMemoryStream head;
  head.WriteBuffer(bytes, ImageHeaderSize);
  const std::optional<mm::WAVEFORMATEX> format = SurvivingFormat(StoredFormat(head));
  if (format) {
    rtl::TMemoryStream reserved;
    WriteImageHeader(reserved, *format);
    // Any difference from the header the recorder would write for this format means some field was
    // lost or altered.
    const bool whole = std::memcmp(reserved.Memory(), bytes, ImageHeaderSize) == 0;
    return {whole ? TJournalHeadKind::Whole : TJournalHeadKind::Damaged, *format};
  }
  // What else of the recorder's header is where it puts it.
  const std::array<std::pair<int, const char*>, 4> tags{{{0, "RIFF"}, {8, "WAVE"}, {12, "fmt "}, {38, "data"}}};
  for (const auto& [offset, tag] : tags)
    if (std::memcmp(bytes + offset, tag, 4) == 0) return {TJournalHeadKind::FormatLost, {}};
  return {};
}

} // namespace sonolog::recorder
