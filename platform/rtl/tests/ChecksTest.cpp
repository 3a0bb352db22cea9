/*
 * Tests the checked integer helpers and Assert. The first test is a table of cases: each row has a
 * label, a lambda that makes one call, the expected outcome and, for rows that expect a result,
 * that result. A single loop switches on the outcome. It either compares the returned value or
 * expects one particular exception type, and it pushes the label as a gtest trace so that a
 * failing row names itself. The second test checks that Assert raises EAssertionFailed with the
 * given text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "sonolog/platform/rtl/Assert.h"
#include "sonolog/platform/rtl/Checked.h"

namespace sonolog::rtl {
namespace {

// These are the int32 edges where each checked operation is probed, one step inside and one step
// outside the range.
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();

enum class TOutcome { Value, Overflow, DivByZero, Range };

// Value is read only when Outcome is Value. Run returns int64 so that every helper fits one
// column; the uint64 range case is cast back to int64 for this.
struct TCheckCase {
  const char* Expr;
  std::function<std::int64_t()> Run;
  TOutcome Outcome;
  std::int64_t Value = 0;
};

TEST(Checked, BoundariesRaiseTheRightError) {
  // Worked edges: 65536 * 32768 is 2^31, one past Max32, so it overflows, while -65536 * 32768 is
  // exactly Min32. 44100 * 48000 = 2,116,800,000 fits, but 48000 * 48000 = 2,304,000,000 does not.
  // Div(-7, 2) is expected to truncate toward zero, giving -3.
  const TCheckCase cases[] = {
      {"Add(Max, 1)", [] { return CheckedAdd(Max32, 1); }, TOutcome::Overflow},
      {"Add(Max, -1)", [] { return CheckedAdd(Max32, -1); }, TOutcome::Value, Max32 - 1},
      {"Add(Min, -1)", [] { return CheckedAdd(Min32, -1); }, TOutcome::Overflow},
      {"Sub(Min, 1)", [] { return CheckedSub(Min32, 1); }, TOutcome::Overflow},
      {"Sub(0, Min)", [] { return CheckedSub(0, Min32); }, TOutcome::Overflow},
      {"Sub(-1, Min)", [] { return CheckedSub(-1, Min32); }, TOutcome::Value, Max32},
      {"Mul(65536, 32768)", [] { return CheckedMul(65536, 32768); }, TOutcome::Overflow},
      {"Mul(-65536, 32768)", [] { return CheckedMul(-65536, 32768); }, TOutcome::Value, Min32},
      {"Mul(Min, -1)", [] { return CheckedMul(Min32, -1); }, TOutcome::Overflow},
      {"Mul(48000, 48000)", [] { return CheckedMul(48000, 48000); }, TOutcome::Overflow},
      {"Mul(44100, 48000)", [] { return CheckedMul(44100, 48000); }, TOutcome::Value, 2116800000},
      {"Div(7, 0)", [] { return CheckedDiv(7, 0); }, TOutcome::DivByZero},
      {"Div(Min, -1)", [] { return CheckedDiv(Min32, -1); }, TOutcome::Overflow},
      {"Div(-7, 2)", [] { return CheckedDiv(-7, 2); }, TOutcome::Value, -3},
      {"Range<int16>(32768)", [] { return RangeChecked<std::int16_t>(32768); }, TOutcome::Range},
      {"Range<int16>(-32768)", [] { return RangeChecked<std::int16_t>(-32768); }, TOutcome::Value, -32768},
      {"Range<uint16>(-1)", [] { return RangeChecked<std::uint16_t>(-1); }, TOutcome::Range},
      {"Range<uint16>(65535)", [] { return RangeChecked<std::uint16_t>(65535); }, TOutcome::Value, 65535},
      {"Range<uint8>(256)", [] { return RangeChecked<std::uint8_t>(256); }, TOutcome::Range},
      {"Range<int32>(2^31)", [] { return RangeChecked<std::int32_t>(std::int64_t{1} << 31); }, TOutcome::Range},
      {"Range<uint64>(-1)", [] { return static_cast<std::int64_t>(RangeChecked<std::uint64_t>(-1)); }, TOutcome::Range},
  };
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.Expr);
    switch (c.Outcome) {
    case TOutcome::Value: EXPECT_EQ(c.Run(), c.Value); break;
    // EXPECT_THROW catches by type, so it would also pass if a subclass of the named exception
    // were thrown.
    case TOutcome::Overflow: EXPECT_THROW(c.Run(), EIntOverflow); break;
    case TOutcome::DivByZero: EXPECT_THROW(c.Run(), EDivByZero); break;
    case TOutcome::Range: EXPECT_THROW(c.Run(), ERangeError); break;
    }
  }
}

TEST(Assert, RaisesWithExactlyTheMessage) {
  EXPECT_NO_THROW(Assert(true, "never shown"));
  try {
    // The text holds a %d but no argument is passed, and the test expects it back verbatim.
    Assert(false, "Buffer size %d must be even");
    // This line is reached only if Assert(false) returned instead of throwing.
    FAIL() << "Assert(false) returned";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "Buffer size %d must be even");
  }
}

} // namespace
} // namespace sonolog::rtl
