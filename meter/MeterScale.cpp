#include "sonolog/meter/MeterScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sonolog::meter {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the lit counts are defined with the 64-bit significand of the x87 extended format");

std::int64_t RoundedShare(std::int64_t A, std::int64_t B, std::int64_t D) {
  const long double quotient = static_cast<long double>(A) / static_cast<long double>(B);
  const long double product = quotient * static_cast<long double>(D);
  // The product of 32-bit values stays far inside 64 bits; the limits only
  // keep the conversion defined. llrintl rounds in the current mode, to
  // nearest with halves to even, in one x87 store; nearbyintl rounds the
  // same but saves and restores the floating-point environment around it,
  // which cost a paint of a small meter more than its arithmetic.
  const long double limit = 0x1p62L;
  return static_cast<std::int64_t>(std::llrintl(std::clamp(product, -limit, limit)));
}

namespace {

int ToInt(std::int64_t Value) {
  return static_cast<int>(
      std::clamp<std::int64_t>(Value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

int LitCount(const TMeterScale& Scale, int Position, int Total) {
  const std::int64_t p = Position;
  const std::int64_t greenSpan = Scale.Greens != 0 ? Scale.GreenMax : 0;
  const std::int64_t yellowSpan = Scale.Yellows != 0 ? Scale.YellowMax : 0;
  if (p >= Scale.RedMax + greenSpan + yellowSpan) {
    return Total;
  }
  if (p > greenSpan + yellowSpan) {
    if (Scale.Reds == 0) {
      return Total;
    }
    const std::int64_t below = std::int64_t(Scale.Greens) + Scale.Yellows;
    const std::int64_t count = RoundedShare(Scale.Reds, Scale.RedMax, p - greenSpan - yellowSpan) + below;
    return ToInt(count == below ? count + 1 : count);
  }
  if (p > greenSpan) {
    if (Scale.Yellows == 0) {
      return Total;
    }
    const std::int64_t count = RoundedShare(Scale.Yellows, yellowSpan, p - greenSpan) + Scale.Greens;
    return ToInt(count == Scale.Greens ? count + 1 : count);
  }
  if (greenSpan == 0) {
    return 0;
  }
  return ToInt(RoundedShare(Scale.Greens, greenSpan, p));
}

} // namespace sonolog::meter
