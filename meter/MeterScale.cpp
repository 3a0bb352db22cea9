#include "meter/MeterScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace meter {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the lit counts are defined with the 64-bit significand of the x87 extended format");

std::int64_t RoundedShare(std::int64_t A, std::int64_t B, std::int64_t D) {
  const long double Quotient = static_cast<long double>(A) / static_cast<long double>(B);
  const long double Product = Quotient * static_cast<long double>(D);
  // The product of 32-bit values stays far inside 64 bits; the limits only
  // keep the conversion defined. llrintl rounds in the current mode, to
  // nearest with halves to even, in one x87 store; nearbyintl rounds the
  // same but saves and restores the floating-point environment around it,
  // which cost a paint of a small meter more than its arithmetic.
  const long double Limit = 0x1p62L;
  return static_cast<std::int64_t>(std::llrintl(std::clamp(Product, -Limit, Limit)));
}

namespace {

int ToInt(std::int64_t Value) {
  return static_cast<int>(
      std::clamp<std::int64_t>(Value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

int LitCount(const TMeterScale& Scale, int Position, int Total) {
  const std::int64_t P = Position;
  const std::int64_t GreenSpan = Scale.Greens != 0 ? Scale.GreenMax : 0;
  const std::int64_t YellowSpan = Scale.Yellows != 0 ? Scale.YellowMax : 0;
  if (P >= Scale.RedMax + GreenSpan + YellowSpan) {
    return Total;
  }
  if (P > GreenSpan + YellowSpan) {
    if (Scale.Reds == 0) {
      return Total;
    }
    const std::int64_t Below = std::int64_t(Scale.Greens) + Scale.Yellows;
    const std::int64_t Count = RoundedShare(Scale.Reds, Scale.RedMax, P - GreenSpan - YellowSpan) + Below;
    return ToInt(Count == Below ? Count + 1 : Count);
  }
  if (P > GreenSpan) {
    if (Scale.Yellows == 0) {
      return Total;
    }
    const std::int64_t Count = RoundedShare(Scale.Yellows, YellowSpan, P - GreenSpan) + Scale.Greens;
    return ToInt(Count == Scale.Greens ? Count + 1 : Count);
  }
  if (GreenSpan == 0) {
    return 0;
  }
  return ToInt(RoundedShare(Scale.Greens, GreenSpan, P));
}

} // namespace meter
