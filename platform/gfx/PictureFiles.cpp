#include "platform/gfx/PictureFiles.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <new>
#include <string_view>
#include <vector>

namespace gfx {

namespace {

void CheckNotEmpty(const TBitmap& Bitmap) {
  if (Bitmap.Width() == 0 || Bitmap.Height() == 0) {
    throw EInvalidGraphic("Cannot save an empty bitmap");
  }
}

void RgbRow(const TBitmap& Bitmap, int Y, png_bytep Row) {
  const TColor* Pixels = Bitmap.ScanLine(Y);
  for (int X = 0; X < Bitmap.Width(); ++X) {
    Row[std::size_t(X) * 3] = GetRValue(Pixels[X]);
    Row[std::size_t(X) * 3 + 1] = GetGValue(Pixels[X]);
    Row[std::size_t(X) * 3 + 2] = GetBValue(Pixels[X]);
  }
}

// libpng reports a failure by a long jump back to EncodePng, so nothing
// between the jump and its target may need destruction: the encoder writes
// into a TPngOutput that outlives it, and C++ exceptions never cross libpng.
struct TPngOutput {
  std::vector<png_byte> Bytes;
  std::string Error;
  bool OutOfMemory = false;
};

void PngError(png_structp Png, png_const_charp Message) {
  static_cast<TPngOutput*>(png_get_error_ptr(Png))->Error = Message;
  png_longjmp(Png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngWrite(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* Output = static_cast<TPngOutput*>(png_get_io_ptr(Png));
  try {
    Output->Bytes.insert(Output->Bytes.end(), Data, Data + Length);
  } catch (const std::bad_alloc&) {
    Output->OutOfMemory = true;
  }
  if (Output->OutOfMemory) {
    png_error(Png, "out of memory");
  }
}

void PngFlush(png_structp) {}

struct TPngWriteGuard {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngWriteGuard() { png_destroy_write_struct(&Png, &Info); }
};

// Row is room for one row of RGB bytes. Returns false when libpng failed.
bool EncodePng(const TBitmap& Bitmap, png_structp Png, png_infop Info, TPngOutput& Output, png_bytep Row) {
  if (setjmp(png_jmpbuf(Png)) != 0) {
    return false;
  }
  png_set_write_fn(Png, &Output, PngWrite, PngFlush);
  png_set_IHDR(Png, Info, png_uint_32(Bitmap.Width()), png_uint_32(Bitmap.Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    RgbRow(Bitmap, Y, Row);
    png_write_row(Png, Row);
  }
  png_write_end(Png, nullptr);
  return true;
}

bool EndsWith(std::string_view Text, std::string_view Suffix) {
  return Text.size() >= Suffix.size() &&
         std::equal(Suffix.begin(), Suffix.end(), Text.end() - std::ptrdiff_t(Suffix.size()),
                    [](char S, char T) { return S == std::tolower(static_cast<unsigned char>(T)); });
}

} // namespace

void WritePng(const TBitmap& Bitmap, rtl::TStream& Stream) {
  CheckNotEmpty(Bitmap);
  TPngOutput Output;
  std::vector<png_byte> Row(std::size_t(Bitmap.Width()) * 3);
  TPngWriteGuard Guard;
  Guard.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Output, PngError, PngWarning);
  if (Guard.Png == nullptr) {
    throw rtl::EOutOfMemory();
  }
  Guard.Info = png_create_info_struct(Guard.Png);
  if (Guard.Info == nullptr) {
    throw rtl::EOutOfMemory();
  }
  if (!EncodePng(Bitmap, Guard.Png, Guard.Info, Output, Row.data())) {
    if (Output.OutOfMemory) {
      throw rtl::EOutOfMemory();
    }
    throw EInvalidGraphic("Cannot write PNG: " + Output.Error);
  }
  Stream.WriteBuffer(Output.Bytes.data(), std::int64_t(Output.Bytes.size()));
}

void WritePpm(const TBitmap& Bitmap, rtl::TStream& Stream) {
  CheckNotEmpty(Bitmap);
  const std::string Header =
      "P6\n" + std::to_string(Bitmap.Width()) + " " + std::to_string(Bitmap.Height()) + "\n255\n";
  Stream.WriteBuffer(Header.data(), std::int64_t(Header.size()));
  std::vector<png_byte> Row(std::size_t(Bitmap.Width()) * 3);
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    RgbRow(Bitmap, Y, Row.data());
    Stream.WriteBuffer(Row.data(), std::int64_t(Row.size()));
  }
}

bool IsPictureFileName(const std::string& FileName) {
  return EndsWith(FileName, ".png") || EndsWith(FileName, ".ppm");
}

void SaveBitmapToFile(const TBitmap& Bitmap, const std::string& FileName) {
  if (!IsPictureFileName(FileName)) {
    throw EInvalidGraphic("Unknown picture file extension: " + FileName);
  }
  rtl::TMemoryStream Picture;
  if (EndsWith(FileName, ".png")) {
    WritePng(Bitmap, Picture);
  } else {
    WritePpm(Bitmap, Picture);
  }
  Picture.SaveToFile(FileName);
}

} // namespace gfx
