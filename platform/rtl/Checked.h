#pragma once

// Explicit run-time checks for 32-bit arithmetic and for narrowing, standing in
// for Delphi's {$Q+} and {$R+}. Each function either returns the exact result
// or raises; it never wraps around silently.
//   CheckedAdd/Sub/Mul: EIntOverflow when the result does not fit in 32 bits.
//   CheckedDiv: EDivByZero for a zero divisor, EIntOverflow for INT32_MIN / -1;
//               the quotient is truncated towards zero, as Delphi's div.
//   RangeChecked<To>: ERangeError when Value lies outside To's range.

#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::rtl {

inline std::int32_t CheckedAdd(std::int32_t A, std::int32_t B) {
  std::int32_t result;
  if (__builtin_add_overflow(A, B, &result)) {
    throw EIntOverflow();
  }
  return result;
}

inline std::int32_t CheckedSub(std::int32_t A, std::int32_t B) {
  std::int32_t result;
  if (__builtin_sub_overflow(A, B, &result)) {
    throw EIntOverflow();
  }
  return result;
}

inline std::int32_t CheckedMul(std::int32_t A, std::int32_t B) {
  std::int32_t result;
  if (__builtin_mul_overflow(A, B, &result)) {
    throw EIntOverflow();
  }
  return result;
}

inline std::int32_t CheckedDiv(std::int32_t A, std::int32_t B) {
  if (B == 0) {
    throw EDivByZero();
  }
  if (A == std::numeric_limits<std::int32_t>::min() && B == -1) {
    throw EIntOverflow();
  }
  return A / B;
}

template <std::integral To>
To RangeChecked(std::int64_t Value) {
  if (!std::in_range<To>(Value)) {
    throw ERangeError();
  }
  return static_cast<To>(Value);
}

} // namespace sonolog::rtl
