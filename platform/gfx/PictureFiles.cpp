/*
 * Encodes a bitmap as PNG or as P6 PPM into a stream, packing each row of TColor into RGB bytes.
 * PNG goes through libpng with a write callback that collects the output in memory. Errors return
 * by a long jump into EncodePng, and WritePng turns them into exceptions after its guard has freed
 * the libpng structures. SaveBitmapToFile encodes into a memory stream first, so a failed encoding
 * never touches the file.
 */
#include "sonolog/platform/gfx/PictureFiles.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <new>
#include <string_view>
#include <vector>

namespace sonolog::gfx {

namespace {

void CheckNotEmpty(const TBitmap& Bitmap) {
  if (Bitmap.Width() == 0 || Bitmap.Height() == 0) {
    throw EInvalidGraphic("Cannot save an empty bitmap");
  }
}

// Row must hold 3 * Width bytes.
void RgbRow(const TBitmap& Bitmap, int Y, png_bytep Row) {
  const TColor* pixels = Bitmap.ScanLine(Y);
  for (int x = 0; x < Bitmap.Width(); ++x) {
    Row[std::size_t(x) * 3] = GetRValue(pixels[x]);
    Row[std::size_t(x) * 3 + 1] = GetGValue(pixels[x]);
    Row[std::size_t(x) * 3 + 2] = GetBValue(pixels[x]);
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

// Records the message and jumps back to the setjmp in EncodePng; this function never returns.
void PngError(png_structp Png, png_const_charp Message) {
  static_cast<TPngOutput*>(png_get_error_ptr(Png))->Error = Message;
  png_longjmp(Png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// bad_alloc is caught here because no C++ exception may unwind through libpng. The flag and
// png_error take the long-jump path instead, and WritePng then throws EOutOfMemory.
void PngWrite(png_structp Png, png_bytep Data, png_size_t Length) {
  auto* output = static_cast<TPngOutput*>(png_get_io_ptr(Png));
  try {
    output->Bytes.insert(output->Bytes.end(), Data, Data + Length);
  } catch (const std::bad_alloc&) {
    output->OutOfMemory = true;
  }
  if (output->OutOfMemory) {
    png_error(Png, "out of memory");
  }
}

void PngFlush(png_structp) {}

// Frees the write and info structures on every exit from WritePng, including throws.
struct TPngWriteGuard {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngWriteGuard() { png_destroy_write_struct(&Png, &Info); }
};

// Row is room for one row of RGB bytes. Returns false when libpng failed.
bool EncodePng(const TBitmap& Bitmap, png_structp Png, png_infop Info, TPngOutput& Output, png_bytep Row) {
  // Returns nonzero when PngError jumps back here.
  if (setjmp(png_jmpbuf(Png)) != 0) {
    return false;
  }
  png_set_write_fn(Png, &Output, PngWrite, PngFlush);
  png_set_IHDR(Png, Info, png_uint_32(Bitmap.Width()), png_uint_32(Bitmap.Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(Png, Info);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    RgbRow(Bitmap, y, Row);
    png_write_row(Png, Row);
  }
  png_write_end(Png, nullptr);
  return true;
}

bool EndsWith(std::string_view Text, std::string_view Suffix) {
  // Only Text is lowered, so Suffix must be given in lower case: "A.PNG" matches ".png".
  return Text.size() >= Suffix.size() &&
         std::equal(Suffix.begin(), Suffix.end(), Text.end() - std::ptrdiff_t(Suffix.size()),
                    [](char S, char T) { return S == std::tolower(static_cast<unsigned char>(T)); });
}

} // namespace

void WritePng(const TBitmap& Bitmap, rtl::TStream& Stream) {
  CheckNotEmpty(Bitmap);
  TPngOutput output;
  // Allocated before libpng is involved, so a failed allocation throws normally.
  std::vector<png_byte> row(std::size_t(Bitmap.Width()) * 3);
  TPngWriteGuard guard;
  guard.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, PngError, PngWarning);
  if (guard.Png == nullptr) {
    throw rtl::EOutOfMemory();
  }
  guard.Info = png_create_info_struct(guard.Png);
  if (guard.Info == nullptr) {
    throw rtl::EOutOfMemory();
  }
  if (!EncodePng(Bitmap, guard.Png, guard.Info, output, row.data())) {
    if (output.OutOfMemory) {
      throw rtl::EOutOfMemory();
    }
    throw EInvalidGraphic("Cannot write PNG: " + output.Error);
  }
  // Reached only after the whole image has encoded, so the stream never receives half a PNG.
  Stream.WriteBuffer(output.Bytes.data(), std::int64_t(output.Bytes.size()));
}

void WritePpm(const TBitmap& Bitmap, rtl::TStream& Stream) {
  CheckNotEmpty(Bitmap);
  const std::string header =
      "P6\n" + std::to_string(Bitmap.Width()) + " " + std::to_string(Bitmap.Height()) + "\n255\n";
  Stream.WriteBuffer(header.data(), std::int64_t(header.size()));
  std::vector<png_byte> row(std::size_t(Bitmap.Width()) * 3);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    RgbRow(Bitmap, y, row.data());
    Stream.WriteBuffer(row.data(), std::int64_t(row.size()));
  }
}

bool IsPictureFileName(const std::string& FileName) { return EndsWith(FileName, ".png") || EndsWith(FileName, ".ppm"); }

void SaveBitmapToFile(const TBitmap& Bitmap, const std::string& FileName) {
  if (!IsPictureFileName(FileName)) {
    throw EInvalidGraphic("Unknown picture file extension: " + FileName);
  }
  rtl::TMemoryStream picture;
  if (EndsWith(FileName, ".png")) {
    WritePng(Bitmap, picture);
  } else {
    WritePpm(Bitmap, picture);
  }
  picture.SaveToFile(FileName);
}

} // namespace sonolog::gfx
