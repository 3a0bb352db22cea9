/*
 * Checks Format against exact expected text; it renders a format string with a braced list of
 * mixed arguments under given separator settings. Most cases are captureless lambdas built by CASE
 * and run through RunCases. RunCases tags each case with its source line and turns a raised
 * Exception into a failure, so the cases after it still run. The groups cover rounding of fixed
 * output, negative zero, float styles and special values, integers and strings, argument indexes
 * and star widths, EConvertError on bad input, and the global FormatSettings read by the overload
 * without settings.
 */
#include "sonolog/platform/rtl/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::rtl {
namespace {

// Every case formats with fixed settings so that the process locale cannot
// change the expected text; the global settings get their own test.
const TFormatSettings Dot{'.', ','};
const TFormatSettings Comma{',', '.'};

// Run defers the Format call so that RunCases can catch what it raises; Line is where the case was
// written, for the trace.
struct TCase {
  std::function<std::string()> Run;
  std::string Expected;
  int Line;
};

// The variadic arguments become the braced argument list, so a case with no arguments passes {}.
// __LINE__ expands where CASE is used, which makes a failure point at the case itself.
#define CASE(Settings, Fmt, Expected, ...)                                  \
  TCase {                                                                   \
    [] { return Format(Settings, Fmt, {__VA_ARGS__}); }, Expected, __LINE__ \
  }

// Only Exception and its subclasses are caught here; any other exception escapes and ends the
// whole test.
void RunCases(const std::vector<TCase>& Cases) {
  for (const TCase& c : Cases) {
    SCOPED_TRACE("case at line " + std::to_string(c.Line));
    try {
      EXPECT_EQ(c.Run(), c.Expected);
    } catch (const Exception& e) {
      ADD_FAILURE() << "raised: " << e.Message();
    }
  }
}

TEST(Format, FixedRoundsTheDecimalHalfAwayFromZero) {
  // Half cases move away from zero: 0.125 gives 0.13 and -2.5 gives -3, never the even neighbour.
  // A carry can add a digit, as 9.999 at two places gives 10.00. At %.20f, 0.1 shows only 18
  // significant digits, not 20 places.
  RunCases({
      CASE(Dot, "%.2f", "0.13", 0.125),
      CASE(Dot, "%.2f", "0.63", 0.625),
      CASE(Dot, "%.2f", "-0.13", -0.125),
      CASE(Dot, "%.2f", "11.03", 11025 * 0.001),
      CASE(Dot, "%.2f", "22.05", 22050 * 0.001),
      CASE(Dot, "%.2f", "44.10", 44100 * 0.001),
      // The double of 1.005 lies below the half, and so does 0.995's.
      CASE(Dot, "%.2f", "1.00", 1.005),
      CASE(Dot, "%.2f", "0.99", 0.995),
      CASE(Dot, "%.0f", "3", 2.5),
      CASE(Dot, "%.0f", "-3", -2.5),
      CASE(Dot, "%.0f", "1", 0.5),
      CASE(Dot, "%.0f", "0", 0.49),
      CASE(Dot, "%.2f", "10.00", 9.999),
      CASE(Dot, "%.1f", "1000.0", 999.96),
      // Only 18 significant digits count: this long double lies 2^-66 below
      // 0.125, which the first step already takes to 0.125 exactly.
      CASE(Dot, "%.2f", "0.13", 0.125L - std::ldexp(1.0L, -66)),
      CASE(Dot, "%.3f", "0.000", 0.0004),
      CASE(Dot, "%.3f", "0.001", 0.0005),
      CASE(Dot, "%.2f", "100000000000000000000.00", 1e20),
      CASE(Dot, "%.20f", "0.100000000000000006", 0.1),
  });
}

// -0.001 and -0.4 round to zero and lose their sign. -0.005 is a half case that rounds away to
// -0.01, so its sign stays.
TEST(Format, FixedNeverShowsNegativeZero) {
  RunCases({
      CASE(Dot, "%.2f", "0.00", -0.001),
      CASE(Dot, "%.2f", "0.00", -0.0),
      CASE(Dot, "%.0f", "0", -0.4),
      CASE(Dot, "%.2f", "-0.01", -0.005),
  });
}

// %f without precision gives two places. NaN and infinities print in capitals and take width
// padding. %n groups thousands and also defaults to two places. %e defaults to 15 significant
// digits with a signed three-digit exponent. %g drops trailing zeros and uses a bare exponent for
// some magnitudes: 1e20 gives 1E20 and 0.0000015 gives 1.5E-6, while 0.00001 stays plain.
TEST(Format, FloatOptionsAndSpecialValues) {
  constexpr double naN = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  RunCases({
      CASE(Dot, "%f", "3.14", 3.14159),
      CASE(Comma, "%f", "3,14", 3.14159),
      CASE(Dot, "[%8.3f]", "[  -1.500]", -1.5),
      CASE(Dot, "[%-8.1f]", "[2.0     ]", 2.0),
      CASE(Dot, "%f|%f|%f", "NAN|INF|-INF", naN, inf, -inf),
      CASE(Dot, "[%5f]", "[  INF]", inf),
      CASE(Dot, "%n", "1,234,567.89", 1234567.891),
      CASE(Comma, "%.1n", "-1.234.567,9", -1234567.891),
      CASE(Dot, "%n", "123.00", 123.0),
      CASE(Dot, "%e", "1.23450000000000E+003", 1234.5),
      CASE(Comma, "%.3e", "-1,23E-004", -0.000123456),
      CASE(Dot, "%.1e", "1E+001", 9.96),
      CASE(Dot, "%e", "0.00000000000000E+000", 0.0),
      CASE(Dot, "%g", "1234.5", 1234.5),
      CASE(Dot, "%g", "0.1", 0.1),
      CASE(Dot, "%g", "1E20", 1e20),
      CASE(Dot, "%g", "0.00001", 0.00001),
      CASE(Dot, "%g", "1.5E-6", 0.0000015),
      CASE(Dot, "%.3g", "1.23E3", 1234.5),
      CASE(Comma, "%g", "-0,5", -0.5),
  });
}

TEST(Format, IntegersAndStrings) {
  const std::string owned = "owned";
  const std::string_view view = "view";
  // %d accepts every integer width up to the unsigned 64-bit maximum. %u and %x read a negative
  // argument at its own width, so int -1 gives 4294967295 and long long -1 gives 2^64-1. Integer
  // precision pads with zeros after the sign: -42 at .5 gives -00042. A null const char* prints as
  // empty text.
  RunCases({
      CASE(Dot, "Length: %d KB", "Length: 42 KB", 42),
      CASE(Dot, "[%5d][%-5d]", "[  -42][42   ]", -42, 42),
      CASE(Dot, "%.5d", "-00042", -42),
      CASE(Dot, "%d", "-9223372036854775808", std::numeric_limits<long long>::min()),
      CASE(Dot, "%d", "18446744073709551615", std::numeric_limits<unsigned long long>::max()),
      CASE(Dot, "%d", "4294967295", std::numeric_limits<unsigned>::max()),
      CASE(Dot, "%u", "4294967295", -1),
      CASE(Dot, "%u", "18446744073709551615", -1LL),
      CASE(Dot, "%x|%X|%.4x", "FF|FFFFFFFF|00FF", 255, -1, 255),
      CASE(Dot, "%d", "7", static_cast<short>(7)),
      CASE(Dot, "%s-%s-%s-%s", "lit-owned-view-c", "lit", std::string("owned"), std::string_view("view"), 'c'),
      CASE(Dot, "[%6s][%-6s]", "[  abcd][abcd  ]", "abcd", "abcd"),
      CASE(Dot, "%.3s", "abc", "abcdef"),
      CASE(Dot, "%s", "", static_cast<const char*>(nullptr)),
      CASE(Dot, "100%% of %d%%", "100% of 5%", 5),
      CASE(Dot, "no directives", "no directives"),
  });
  // Named locals are checked here because the lambdas made by CASE capture nothing.
  EXPECT_EQ(Format(Dot, "%s and %s", {owned, view}), "owned and view");
}

// "%1:s" takes argument 1, and a following plain directive goes on with argument 2. Each '*' takes
// the next argument as width or precision: 7 and 3 give a left-aligned 1.500 in seven columns.
TEST(Format, IndexAndStarTakeArgumentsOutOfOrder) {
  RunCases({
      CASE(Dot, "%1:s %0:s", "b a", "a", "b"),
      // After an index the next plain directive continues from there.
      CASE(Dot, "%1:s %s %0:s", "b c a", "a", "b", "c"),
      CASE(Dot, "[%*d]", "[   42]", 5, 42),
      CASE(Dot, "[%-*.*f]", "[1.500  ]", 7, 3, 1.5),
  });
}

TEST(Format, BadDirectivesAndArgumentsRaiseConvertError) {
  // Returns the EConvertError message, or a marker when nothing is raised, so the whole text is
  // compared.
  const auto message = [](const std::function<std::string()>& Run) -> std::string {
    try {
      Run();
    } catch (const EConvertError& e) {
      return e.Message();
    }
    return "no EConvertError";
  };
  EXPECT_EQ(message([] { return Format(Dot, "Length: %d KB", {1.5}); }),
            "Format 'Length: %d KB' invalid or incompatible with argument");
  EXPECT_EQ(message([] { return Format(Dot, "%d and %d", {1}); }), "No argument for format '%d and %d'");

  struct TBad {
    std::function<std::string()> Run;
    int Line;
  };
  // Each of these must raise EConvertError. The cases are a type mismatch in either direction (an
  // int for %f, a double for %x, a char for %d), a missing argument, a lone trailing '%', an
  // unknown letter, a fractional star argument, an index past the only argument, and an
  // eleven-digit width.
  const TBad cases[] = {
      {[] { return Format(Dot, "%s", {1}); }, __LINE__},   {[] { return Format(Dot, "%f", {1}); }, __LINE__},
      {[] { return Format(Dot, "%x", {1.0}); }, __LINE__}, {[] { return Format(Dot, "%d", {'c'}); }, __LINE__},
      {[] { return Format(Dot, "%d", {}); }, __LINE__},    {[] { return Format(Dot, "100%", {}); }, __LINE__},
      {[] { return Format(Dot, "%q", {1}); }, __LINE__},   {[] { return Format(Dot, "%*d", {1.5, 2}); }, __LINE__},
      {[] { return Format(Dot, "%5:d", {1}); }, __LINE__}, {[] { return Format(Dot, "%99999999999d", {1}); }, __LINE__},
  };
  for (const TBad& c : cases) {
    SCOPED_TRACE("case at line " + std::to_string(c.Line));
    EXPECT_THROW(c.Run(), EConvertError);
  }
}

// The member initializer copies the global settings before each test, and TearDown puts them back,
// so a failed expectation cannot leave other tests with altered separators.
class GlobalFormatSettings : public testing::Test {
protected:
  void TearDown() override { FormatSettings = FSaved; }
  TFormatSettings FSaved = FormatSettings;
};

TEST_F(GlobalFormatSettings, FormatWithoutSettingsUsesTheGlobalOnes) {
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = '.';
  // With the swapped globals, 0.125 rounds to 0,13 and %n groups 1234.5 as 1.234,50.
  EXPECT_EQ(Format("%.2f|%n", {0.125, 1234.5}), "0,13|1.234,50");
  // Only the decimal separator is restored here; 2.25 then gives 2.3 by rounding the half up.
  FormatSettings.DecimalSeparator = '.';
  EXPECT_EQ(Format("%.1f", {2.25}), "2.3");
}

} // namespace
} // namespace sonolog::rtl
