// The two readers of the sound image, on images built byte by byte.

#include "sonolog/testkit/WaveImage.h"

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/recorder/SoundImage.h"

#include <gtest/gtest.h>

#include <functional>

namespace sonolog::recorder::testing {
namespace {

using sonolog::testing::PcmFormat;
using sonolog::testing::TWaveBytes;
using sonolog::testing::WaveImage;

// Copies the built bytes into a new memory stream for one parse; both parse tests make one for
// each case.
rtl::TMemoryStream Stream(const TWaveBytes& Bytes) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer(Bytes.Bytes().data(), static_cast<std::int64_t>(Bytes.Size()));
  return stream;
}

// A RIFF header and an 18-byte format chunk, ready for what follows it.
TWaveBytes HeaderUpToFormat(const char (&Riff)[5] = "RIFF", std::uint32_t RiffSize = 100,
                            const char (&Wave)[5] = "WAVE", const char (&Fmt)[5] = "fmt ",
                            std::uint32_t FormatSize = 18) {
  TWaveBytes bytes;
  bytes.Tag(Riff).U32(RiffSize).Tag(Wave).Tag(Fmt).U32(FormatSize);
  const mm::WAVEFORMATEX block = PcmFormat(2, 16, 44100);
  // Copies at most the structure's own bytes of a stereo 16-bit 44.1 kHz PCM format, so a
  // FormatSize of 12 keeps only its first 12 bytes.
  const std::size_t kept = std::min<std::size_t>(FormatSize, sizeof block);
  bytes.Format(block, kept);
  // Declared bytes beyond the structure are zero-filled, but only for sizes below 64, so
  // HugeFormatSize announces a 0x7FFFFFFF-byte body while the image stays small.
  if (FormatSize < 64) bytes.Fill(FormatSize - kept, 0);
  return bytes;
}

// PlaybackAssertion is the EAssertionFailed text that ParseForPlayback raises, or null when it
// accepts. ValidationAccepts is judged on its own, and several images the playback refuses
// (NoDataChunk, DataSizeZero, the 12-byte formats, HugeFormatSize) pass the validation.
struct THeaderCase {
  const char* Name;
  TWaveBytes Image;
  const char* PlaybackAssertion;
  bool ValidationAccepts;
};

std::vector<THeaderCase> HeaderCases() {
  return {
      {"GoodImage", HeaderUpToFormat().Tag("data").U32(4).Fill(4), nullptr, true},
      {"EmptyImage", TWaveBytes{}, "RIFF not found", false},
      {"NotRiff", HeaderUpToFormat("RIFX").Tag("data").U32(4), "RIFF not found", false},
      {"RiffSizeZero", HeaderUpToFormat("RIFF", 0).Tag("data").U32(4), "FileSize to small", false},
      {"RiffSizeTopBitSet", HeaderUpToFormat("RIFF", 0x80000000u).Tag("data").U32(4), "FileSize to small", false},
      {"LowerCaseWave", HeaderUpToFormat("RIFF", 100, "wave").Tag("data").U32(4), "Not a WAVE file", false},
      {"NoFormatChunk", HeaderUpToFormat("RIFF", 100, "WAVE", "LIST").Tag("data").U32(4), "fmt marker not found",
       false},
      {"FormatSizeZero", HeaderUpToFormat("RIFF", 100, "WAVE", "fmt ", 0).Tag("data").U32(4), "FormatSize to small",
       false},
      {"NoDataChunk", HeaderUpToFormat().Tag("fact").U32(4).Fill(40), "data marker not found", true},
      {"DataSizeZero", HeaderUpToFormat().Tag("data").U32(0), "DataSize to small", true},
      // The data chunk is found and tested before the short format is refused.
      {"FormatSizeTwelve", HeaderUpToFormat("RIFF", 100, "WAVE", "fmt ", 12).Tag("data").U32(8).Fill(8),
       "FormatSize to small", true},
      {"FormatSizeTwelveWithoutData", HeaderUpToFormat("RIFF", 100, "WAVE", "fmt ", 12).Fill(8),
       "data marker not found", true},
      // A declared body of 2 GB in a small image: stepped over, never allocated.
      {"HugeFormatSize", HeaderUpToFormat("RIFF", 100, "WAVE", "fmt ", 0x7FFFFFFF).Tag("data").U32(4),
       "data marker not found", true},
  };
}

TEST(SoundImageTest, PlaybackParseNamesTheFirstFailingTest) {
  for (const THeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.Name);
    rtl::TMemoryStream image = Stream(c.Image);
    if (c.PlaybackAssertion == nullptr) {
      EXPECT_NO_THROW(ParseForPlayback(image));
      continue;
    }
    try {
      ParseForPlayback(image);
      ADD_FAILURE() << "no assertion";
    } catch (const rtl::EAssertionFailed& e) {
      EXPECT_EQ(e.Message(), c.PlaybackAssertion);
    }
    // A refused parse must leave the stream at the size it was built with.
    EXPECT_EQ(image.Size(), static_cast<std::int64_t>(c.Image.Size())) << "the image is not changed";
  }
}

TEST(SoundImageTest, ValidationParseRaisesOneMessageForEveryBadHeader) {
  for (const THeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.Name);
    // Images shorter than ShortestParsedImage, such as EmptyImage, are never given to the
    // validation.
    if (c.Image.Size() < ShortestParsedImage) continue;
    rtl::TMemoryStream image = Stream(c.Image);
    if (c.ValidationAccepts) {
      EXPECT_NO_THROW(ParseForValidation(image));
      continue;
    }
    try {
      ParseForValidation(image);
      ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
      // Whichever check fails, the validation gives this one message.
      EXPECT_EQ(e.Message(), "Not a Valid Wave File");
    }
  }
}

TEST(SoundImageTest, CommonFortyFourByteHeaderGivesAFourteenByteFormatCopy) {
  rtl::TMemoryStream image = Stream(WaveImage(PcmFormat(2, 16, 44100), 16, 8, 8));
  const TPlaybackParse playback = ParseForPlayback(image);
  EXPECT_EQ(image.Position(), 44); // "data" found at offset 36 with the first read
  EXPECT_EQ(playback.DataSize, 8);
  // 176400 is 44100 frames of 4 bytes a second. The 14 copied bytes end before wBitsPerSample, so
  // Block reads 0 there while Head keeps the 16.
  EXPECT_EQ(+playback.Format.Block.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(+playback.Format.Block.nBlockAlign, 4);
  EXPECT_EQ(+playback.Format.Block.wBitsPerSample, 0);
  EXPECT_EQ(+playback.Format.Head.wBitsPerSample, 16);

  const TValidationParse validation = ParseForValidation(image);
  EXPECT_EQ(validation.SampleBytes, 6); // counted from 46, two bytes fewer than the file holds
  EXPECT_EQ(image.Position(), 46);
}

TEST(SoundImageTest, DataSearchStepsOverOtherChunksByteByByteAndTakesTheFirstData) {
  TWaveBytes bytes = HeaderUpToFormat();
  bytes.Tag("fact").U32(5).Fill(5, 'x'); // odd-sized chunk, no pad byte
  bytes.Tag("data").U32(6).Raw("ab", 2).Tag("data").U32(1);
  rtl::TMemoryStream image = Stream(bytes);
  const TPlaybackParse parse = ParseForPlayback(image);
  EXPECT_EQ(parse.DataSize, 6);
  // The stream stops at 59: 38 header bytes, 13 for the fact chunk with its 5 bytes, then the
  // first data tag and its size. The first chunk's size of 6 is taken even though only 2 bytes
  // follow it.
  EXPECT_EQ(image.Position(), 38 + 13 + 8);
  // The validation counts the fact chunk as samples.
  EXPECT_EQ(ParseForValidation(image).SampleBytes, static_cast<std::int64_t>(bytes.Size()) - 46);
}

TEST(SoundImageTest, WriterLaysOutTheHeaderAndCompletesBothSizes) {
  rtl::TMemoryStream image;
  // Nine stray bytes come first. After the header the size is ImageHeaderSize, which shows the
  // header is written from the start rather than after them.
  image.WriteBuffer("old bytes", 9);
  const mm::WAVEFORMATEX format = PcmFormat(1, 8, 22050);
  WriteImageHeader(image, format);
  EXPECT_EQ(image.Size(), ImageHeaderSize);
  EXPECT_EQ(image.Position(), ImageHeaderSize);
  AppendSamples(image, "\x01\x08\x0f", 3);
  CompleteImageSizes(image);
  EXPECT_EQ(image.Position(), 46);

  // With an 18-byte format chunk the header is 12 + 8 + 18 + 8 = 46 bytes, so the expected file is
  // 49 bytes with both sizes filled in.
  const std::vector<std::uint8_t> expected = WaveImage(format, 18, 3, 3).Bytes();
  const auto* bytes = static_cast<const std::uint8_t*>(image.Memory());
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + image.Size()), expected);
}

} // namespace
} // namespace sonolog::recorder::testing
