#include "platform/gfx/PictureFiles.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gfx/Canvas.h"

namespace gfx {
namespace {

std::string Bytes(const rtl::TMemoryStream& Stream) {
  const char* Data = static_cast<const char*>(Stream.Memory());
  return Stream.Size() == 0 ? std::string() : std::string(Data, Data + Stream.Size());
}

std::string FileBytes(const std::string& Name) {
  std::ifstream File(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(File), {});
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
  ~PictureFilesTest() override {
    for (const auto& Name : Files) std::remove(Name.c_str());
  }
  std::string TempFile(const std::string& Name) {
    Files.push_back(::testing::TempDir() + "gfx_" + Name);
    std::remove(Files.back().c_str());
    return Files.back();
  }

  TBitmap Bitmap;
  std::vector<std::string> Files;
};

const std::string ExpectedRgb("\x01\x02\x03\xff\x00\x80\x00\xc8\x07", 9);
const std::string ExpectedPpm = "P6\n3 1\n255\n" + ExpectedRgb;

TEST_F(PictureFilesTest, PpmHoldsTheHeaderAndTheRgbBytes) {
  rtl::TMemoryStream Stream;
  WritePpm(Bitmap, Stream);
  EXPECT_EQ(Bytes(Stream), ExpectedPpm);
}

TEST_F(PictureFilesTest, PngReadsBackAsTheSamePixels) {
  rtl::TMemoryStream Stream;
  WritePng(Bitmap, Stream);
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&Image, Stream.Memory(), std::size_t(Stream.Size())));
  Image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> Pixels(PNG_IMAGE_SIZE(Image));
  ASSERT_TRUE(png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr));
  EXPECT_EQ(Image.width, 3u);
  EXPECT_EQ(Image.height, 1u);
  EXPECT_EQ(std::string(Pixels.begin(), Pixels.end()), ExpectedRgb);
}

TEST_F(PictureFilesTest, SaveToFilePicksTheFormatByExtensionInAnyCase) {
  const std::string Ppm = TempFile("pixels.PPM");
  const std::string Png = TempFile("pixels.png");
  SaveBitmapToFile(Bitmap, Ppm);
  SaveBitmapToFile(Bitmap, Png);
  EXPECT_EQ(FileBytes(Ppm), ExpectedPpm);
  EXPECT_EQ(FileBytes(Png).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST_F(PictureFilesTest, RefusalsWriteNoFile) {
  const std::string Bmp = TempFile("pixels.bmp");
  EXPECT_THROW(SaveBitmapToFile(Bitmap, Bmp), EInvalidGraphic);
  TBitmap Empty;
  Empty.SetSize(4, 0);
  const std::string Png = TempFile("empty.png");
  EXPECT_THROW(SaveBitmapToFile(Empty, Png), EInvalidGraphic);
  rtl::TMemoryStream Stream;
  EXPECT_THROW(WritePpm(Empty, Stream), EInvalidGraphic);
  EXPECT_EQ(Stream.Size(), 0);
  EXPECT_FALSE(std::ifstream(Bmp).good());
  EXPECT_FALSE(std::ifstream(Png).good());
}

TEST_F(PictureFilesTest, AFileThatCannotBeCreatedIsAStreamError) {
  EXPECT_THROW(SaveBitmapToFile(Bitmap, "/nonexistent-folder/pixels.png"), rtl::EStreamError);
}

} // namespace
} // namespace gfx
