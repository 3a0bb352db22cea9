#include "sonolog/recorder/SoundImage.h"

#include "sonolog/platform/rtl/Assert.h"
#include "sonolog/platform/rtl/Exceptions.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sonolog::recorder {
namespace {

using TTag = std::array<char, 4>;

constexpr TTag RiffTag{'R', 'I', 'F', 'F'};
constexpr TTag WaveTag{'W', 'A', 'V', 'E'};
constexpr TTag FormatTag{'f', 'm', 't', ' '};
constexpr TTag DataTag{'d', 'a', 't', 'a'};

// The short WAVEFORMAT record: wFormatTag to nBlockAlign.
constexpr std::int32_t ShortFormatSize = 14;

// Reads Count bytes at the position; what the image lacks reads as zero.
void ReadOrZero(rtl::TStream& Image, void* Buffer, std::int64_t Count) {
  const std::int64_t got = Image.Read(Buffer, Count);
  std::memset(static_cast<char*>(Buffer) + got, 0, static_cast<std::size_t>(Count - got));
}

TTag ReadTag(rtl::TStream& Image) {
  TTag tag{};
  ReadOrZero(Image, tag.data(), 4);
  return tag;
}

// Size fields are little-endian and taken as signed: a set top bit is not positive.
std::int32_t ReadInt32(rtl::TStream& Image) {
  std::uint8_t bytes[4];
  ReadOrZero(Image, bytes, 4);
  const std::uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24;
  return static_cast<std::int32_t>(value);
}

void WriteInt32(rtl::TStream& Image, std::uint32_t Value) {
  const std::uint8_t bytes[4] = {std::uint8_t(Value), std::uint8_t(Value >> 8), std::uint8_t(Value >> 16),
                                 std::uint8_t(Value >> 24)};
  Image.WriteBuffer(bytes, 4);
}

// Reads a format chunk body of Size bytes as a stream read would: the position
// moves on by what the image holds of it. Only the first 18 bytes are kept.
mm::WAVEFORMATEX ReadFormatBody(rtl::TStream& Image, std::int32_t Size) {
  mm::WAVEFORMATEX head{};
  const std::int64_t kept = std::min<std::int64_t>(Size, sizeof head);
  ReadOrZero(Image, &head, kept);
  const std::int64_t rest = Size - kept;
  const std::int64_t available = std::max<std::int64_t>(0, Image.Size() - Image.Position());
  Image.Seek(std::min(rest, available), rtl::TSeekOrigin::soCurrent);
  return head;
}

// Reads the RIFF header and the format chunk header from offset 0 and tests
// each field as soon as it is read; Fail(message) reports the first failure and
// must not return. The position stays where the failing read left it.
template <class TFail>
std::int32_t ReadHeaderStart(rtl::TStream& Image, TFail Fail) {
  Image.SetPosition(0);
  if (ReadTag(Image) != RiffTag) Fail("RIFF not found");
  if (ReadInt32(Image) <= 0) Fail("FileSize to small");
  if (ReadTag(Image) != WaveTag) Fail("Not a WAVE file");
  if (ReadTag(Image) != FormatTag) Fail("fmt marker not found");
  const std::int32_t formatSize = ReadInt32(Image);
  if (formatSize <= 0) Fail("FormatSize to small");
  return formatSize;
}

// Moves the position behind the first "data" found from the position on, moving
// one byte at a time as a four-byte window would; on no match the position ends
// at the end of the image. Returns whether it was found.
bool FindDataChunk(rtl::TMemoryStream& Image) {
  const std::int64_t from = Image.Position();
  const std::int64_t size = Image.Size();
  if (from >= size) return false;
  const auto* bytes = static_cast<const char*>(Image.Memory());
  const char* found = std::search(bytes + from, bytes + size, DataTag.begin(), DataTag.end());
  if (found == bytes + size) {
    Image.SetPosition(size);
    return false;
  }
  Image.SetPosition(found - bytes + 4);
  return true;
}

} // namespace

void WriteImageHeader(rtl::TMemoryStream& Image, const mm::WAVEFORMATEX& Format) {
  Image.Clear();
  Image.WriteBuffer(RiffTag.data(), 4);
  WriteInt32(Image, 0);
  Image.WriteBuffer(WaveTag.data(), 4);
  Image.WriteBuffer(FormatTag.data(), 4);
  WriteInt32(Image, sizeof(mm::WAVEFORMATEX));
  Image.WriteBuffer(&Format, sizeof Format);
  Image.WriteBuffer(DataTag.data(), 4);
  WriteInt32(Image, 0);
}

mm::WAVEFORMATEX StoredFormat(const rtl::TMemoryStream& Image) {
  constexpr std::int64_t formatBlockOffset = 20;
  mm::WAVEFORMATEX format{};
  if (Image.Size() >= formatBlockOffset + std::int64_t(sizeof format))
    std::memcpy(&format, static_cast<const char*>(Image.Memory()) + formatBlockOffset, sizeof format);
  return format;
}

void AppendSamples(rtl::TMemoryStream& Image, const void* Bytes, std::int64_t Count) {
  Image.WriteBuffer(Bytes, Count);
}

void CompleteImageSizes(rtl::TStream& Image) {
  const std::int64_t size = Image.Size();
  Image.SetPosition(4);
  WriteInt32(Image, static_cast<std::uint32_t>(size - 8));
  Image.SetPosition(42);
  WriteInt32(Image, static_cast<std::uint32_t>(size - ImageHeaderSize));
}

TValidationParse ParseForValidation(rtl::TStream& Head, std::int64_t ImageSize) {
  // The validation reports every bad header field with one message.
  const std::int32_t formatSize =
      ReadHeaderStart(Head, [](const char*) { throw rtl::Exception("Not a Valid Wave File"); });

  TValidationParse parse;
  parse.Format.Size = formatSize;
  parse.Format.Head = ReadFormatBody(Head, formatSize);
  parse.Format.Block = parse.Format.Head;
  const std::int64_t samplesStart = ImageHeaderSize + parse.Format.Block.cbSize;
  parse.SampleBytes = ImageSize - samplesStart;
  Head.SetPosition(samplesStart);
  return parse;
}

TValidationParse ParseForValidation(rtl::TMemoryStream& Image) { return ParseForValidation(Image, Image.Size()); }

TPlaybackParse ParseForPlayback(rtl::TMemoryStream& Image) {
  const std::int32_t formatSize = ReadHeaderStart(Image, [](const char* Message) { rtl::Assert(false, Message); });

  TPlaybackParse parse;
  parse.Format.Size = formatSize;
  parse.Format.Head = ReadFormatBody(Image, formatSize);

  rtl::Assert(FindDataChunk(Image), "data marker not found");
  parse.DataSize = ReadInt32(Image);
  rtl::Assert(parse.DataSize > 0, "DataSize to small");

  if (formatSize >= static_cast<std::int32_t>(sizeof(mm::WAVEFORMATEX))) {
    parse.Format.Block = parse.Format.Head;
    return parse;
  }
  rtl::Assert(formatSize >= ShortFormatSize, "FormatSize to small");
  // Only the short WAVEFORMAT part is copied, so wBitsPerSample and cbSize read 0.
  std::memcpy(&parse.Format.Block, &parse.Format.Head, ShortFormatSize);
  rtl::Assert(parse.Format.Block.cbSize == 0, "TWAVEFORMAT wasnt copied");
  return parse;
}

} // namespace sonolog::recorder
