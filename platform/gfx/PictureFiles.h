#pragma once
// Writing a bitmap as a picture file: PNG (8-bit RGB, through libpng) or
// binary PPM (P6, maxval 255). Both hold exactly the bitmap's pixels, row by
// row from the top, red, green and blue of each.
//
// Neither format can hold a picture without pixels, so an empty bitmap raises
// EInvalidGraphic and writes nothing. SaveBitmapToFile picks the format from
// the file name's extension, ".png" or ".ppm" in any case, and raises
// EInvalidGraphic for any other before touching the file; the file itself is
// written as TMemoryStream::SaveToFile writes, with its errors.

#include <string>

#include "sonolog/platform/gfx/Bitmap.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/Streams.h"

namespace sonolog::gfx {

class EInvalidGraphic : public rtl::Exception {
public:
  using sonolog::rtl::Exception::Exception;
};

void WritePng(const TBitmap& Bitmap, rtl::TStream& Stream);
void WritePpm(const TBitmap& Bitmap, rtl::TStream& Stream);

// True when FileName ends in an extension that SaveBitmapToFile writes.
bool IsPictureFileName(const std::string& FileName);
void SaveBitmapToFile(const TBitmap& Bitmap, const std::string& FileName);

} // namespace sonolog::gfx
