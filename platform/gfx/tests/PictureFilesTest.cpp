/*
 * Tests the picture writers on a 3x1 bitmap. The fixture's three pixels have distinct channels, so
 * WritePpm and WritePng output can be checked byte for byte. SaveBitmapToFile is expected to
 * choose the format by extension and to throw EInvalidGraphic for refusals without creating a
 * file. TempFile registers each path so that the destructor deletes it.
 */
#include "sonolog/platform/gfx/PictureFiles.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "sonolog/platform/gfx/Canvas.h"

namespace sonolog::gfx {
namespace {

std::string Bytes(const rtl::TMemoryStream& Stream) {
  const char* data = static_cast<const char*>(Stream.Memory());
  // When the stream is empty, Memory() is never read.
  return Stream.Size() == 0 ? std::string() : std::string(data, data + Stream.Size());
}

std::string FileBytes(const std::string& Name) {
  std::ifstream file(Name, std::ios::binary);
  // A missing file yields an empty string.
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Three pixels of distinct channels, so that a swapped channel shows.
class PictureFilesTest : public ::testing::Test {
protected:
  PictureFilesTest() {
    Bitmap.SetSize(3, 1);
    Bitmap.Canvas().SetPixels(0, 0, RGB(1, 2, 3));
    Bitmap.Canvas().SetPixels(1, 0, RGB(255, 0, 128));
    Bitmap.Canvas().SetPixels(2, 0, RGB(0, 200, 7));
  }
  // Runs even after a failed expectation, so no test leaves files behind.
  ~PictureFilesTest() override {
    for (const auto& name : Files) std::remove(name.c_str());
  }
  std::string TempFile(const std::string& Name) {
    Files.push_back(::testing::TempDir() + "gfx_" + Name);
    // Removes any leftover from an earlier run, so the refusal checks cannot see a stale file.
    std::remove(Files.back().c_str());
    return Files.back();
  }

  TBitmap Bitmap;
  std::vector<std::string> Files;
};

// RGB(255, 0, 128) gives \xff\x00\x80 and RGB(0, 200, 7) gives \x00\xc8\x07. The explicit length 9
// keeps the embedded zero bytes.
const std::string ExpectedRgb("\x01\x02\x03\xff\x00\x80\x00\xc8\x07", 9);
// The binary PPM header gives width 3, height 1 and maximum 255, followed by the raw bytes.
const std::string ExpectedPpm = "P6\n3 1\n255\n" + ExpectedRgb;

TEST_F(PictureFilesTest, PpmHoldsTheHeaderAndTheRgbBytes) {
  rtl::TMemoryStream stream;
  WritePpm(Bitmap, stream);
  EXPECT_EQ(Bytes(stream), ExpectedPpm);
}

TEST_F(PictureFilesTest, PngReadsBackAsTheSamePixels) {
  rtl::TMemoryStream stream;
  WritePng(Bitmap, stream);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, stream.Memory(), std::size_t(stream.Size())));
  // Asking for RGB output gives 3 bytes per pixel, so PNG_IMAGE_SIZE comes to 9 and the buffer
  // compares directly with ExpectedRgb.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 1u);
  EXPECT_EQ(std::string(pixels.begin(), pixels.end()), ExpectedRgb);
}

TEST_F(PictureFilesTest, SaveToFilePicksTheFormatByExtensionInAnyCase) {
  // The upper-case extension shows that matching ignores case.
  const std::string ppm = TempFile("pixels.PPM");
  const std::string png = TempFile("pixels.png");
  SaveBitmapToFile(Bitmap, ppm);
  SaveBitmapToFile(Bitmap, png);
  EXPECT_EQ(FileBytes(ppm), ExpectedPpm);
  // These are the eight bytes of the PNG signature.
  EXPECT_EQ(FileBytes(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(PictureFilesTest, RefusalsWriteNoFile) {
  const std::string bmp = TempFile("pixels.bmp");
  EXPECT_THROW(SaveBitmapToFile(Bitmap, bmp), EInvalidGraphic);
  TBitmap empty;
  // A zero height counts as an empty picture.
  empty.SetSize(4, 0);
  const std::string png = TempFile("empty.png");
  EXPECT_THROW(SaveBitmapToFile(empty, png), EInvalidGraphic);
  rtl::TMemoryStream stream;
  EXPECT_THROW(WritePpm(empty, stream), EInvalidGraphic);
  // A refused write leaves the stream empty.
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_FALSE(std::ifstream(bmp).good());
  EXPECT_FALSE(std::ifstream(png).good());
}

TEST_F(PictureFilesTest, AFileThatCannotBeCreatedIsAStreamError) {
  // The folder does not exist, so the file cannot be created.
  EXPECT_THROW(SaveBitmapToFile(Bitmap, "/nonexistent-folder/pixels.png"), rtl::EStreamError);
}

} // namespace
} // namespace sonolog::gfx
