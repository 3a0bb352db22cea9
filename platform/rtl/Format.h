#pragma once

// Delphi's Format: builds text from a pattern and a list of values.
//
// Directives: "%" [index ":"] ["-"] [width] ["." precision] type, where index,
// width and precision may be "*" to take the next (integer) argument.
//   d  integer, precision = minimum digits (zero-padded)
//   u  integer as unsigned (32-bit for int arguments, 64-bit for wider ones)
//   x  integer as upper-case hexadecimal, precision as for d
//   s  string or char, precision = maximum characters
//   f  float, precision = decimals (default 2, at most 18)
//   n  as f, with thousand separators in the integer part
//   e  float as d.ddd...E+ddd, precision = significant digits (default 15)
//   g  float in the shorter of fixed and scientific form, precision =
//      significant digits (default 15), trailing zeros removed
//   %% a percent sign
// Width pads with spaces on the left, or on the right after "-".
//
// Floats are taken to 18 significant decimal digits first and that decimal is
// then rounded, halves away from zero; a result that rounds to zero never has
// a minus sign. NaN and infinities print "NAN", "INF" and "-INF".
//
// A directive without an argument, or whose argument has the wrong kind (for
// instance a float for %d), raises EConvertError naming the whole pattern.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sonolog::rtl {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';

  // Reads the numeric locale the C library resolves from LC_ALL, LC_NUMERIC
  // and LANG. Unknown locales, and separators that are not a single byte, fall
  // back to the defaults above (a multi-byte space becomes ' ').
  static TFormatSettings FromEnvironment();
};

// The settings the Format overload without explicit settings uses. It holds
// the defaults until static initialisation has read the environment, and may
// be changed freely afterwards (it is not guarded against concurrent change).
extern TFormatSettings FormatSettings;

// One argument of Format. It refers to string data without owning it, so it is
// meant to live only as long as the argument list of one call.
class TVarRec {
public:
  enum class TKind { vkInt32, vkInt64, vkUInt64, vkExtended, vkChar, vkString };

  TVarRec(int Value) : FKind(TKind::vkInt32), FInt(Value) {}
  TVarRec(long Value) : FKind(TKind::vkInt64), FInt(Value) {}
  TVarRec(long long Value) : FKind(TKind::vkInt64), FInt(Value) {}
  TVarRec(unsigned Value) : FKind(TKind::vkInt64), FInt(Value) {}
  TVarRec(unsigned long Value) : FKind(TKind::vkUInt64), FUInt(Value) {}
  TVarRec(unsigned long long Value) : FKind(TKind::vkUInt64), FUInt(Value) {}
  TVarRec(double Value) : FKind(TKind::vkExtended), FFloat(Value) {}
  TVarRec(long double Value) : FKind(TKind::vkExtended), FFloat(Value) {}
  TVarRec(char Value) : FKind(TKind::vkChar), FChar(Value) {}
  TVarRec(const char* Value) : FKind(TKind::vkString), FString(Value ? Value : "") {}
  TVarRec(const std::string& Value) : FKind(TKind::vkString), FString(Value) {}
  TVarRec(std::string_view Value) : FKind(TKind::vkString), FString(Value) {}
  // No directive prints a Boolean, so passing one is refused at compile time
  // instead of printing 0 or 1.
  TVarRec(bool) = delete;

  TKind Kind() const { return FKind; }
  bool IsInteger() const;
  std::int64_t AsInt64() const { return FInt; }         // vkInt32, vkInt64
  std::uint64_t AsUInt64() const { return FUInt; }      // vkUInt64
  long double AsExtended() const { return FFloat; }     // vkExtended
  char AsChar() const { return FChar; }                 // vkChar
  std::string_view AsString() const { return FString; } // vkString

private:
  TKind FKind;
  union {
    std::int64_t FInt;
    std::uint64_t FUInt;
    long double FFloat;
    char FChar;
    std::string_view FString;
  };
};

std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args);
std::string Format(const TFormatSettings& Settings, std::string_view Fmt, std::initializer_list<TVarRec> Args);

} // namespace sonolog::rtl
