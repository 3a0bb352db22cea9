/*
 * Implements Delphi-style Format: TFormatter walks the pattern once, copying literal text and
 * handing each "%" to Directive. Directive parses index, alignment, width and precision, renders
 * one argument through Integer, Float or the inline string case, then pads it. Two cursors drive
 * the work: FPos in the pattern and FNext in the argument list. Both only advance as parsing
 * proceeds, so arguments are consumed in directive order unless an index moves FNext. A malformed
 * directive or a mismatched argument kind throws EConvertError quoting the whole pattern.
 */
#include "sonolog/platform/rtl/Format.h"

#include <cctype>
#include <cstdio>

#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/FloatToText.h"

namespace sonolog::rtl {

bool TVarRec::IsInteger() const {
  return FKind == TKind::vkInt32 || FKind == TKind::vkInt64 || FKind == TKind::vkUInt64;
}

namespace {

// Caps literal width, precision and index digits, so a pattern cannot request padding or
// zero-filling of unbounded size.
constexpr int MaxWidth = 1 << 20;

class TFormatter {
public:
  TFormatter(const TFormatSettings& Settings, std::string_view Fmt, std::initializer_list<TVarRec> Args)
    : FSettings(Settings), FFmt(Fmt), FArgs(Args.begin()), FCount(Args.size()) {}

  std::string Run();

private:
  [[noreturn]] void Invalid() const {
    throw EConvertError("Format '" + std::string(FFmt) + "' invalid or incompatible with argument");
  }

  // Each call consumes one argument. An index may point past the end, and the failure then shows
  // up here rather than when the index is parsed.
  const TVarRec& NextArg() {
    if (FNext >= FCount) {
      throw EConvertError("No argument for format '" + std::string(FFmt) + "'");
    }
    return FArgs[FNext++];
  }

  // Reads digits or "*" at FPos; returns -1 when neither is there.
  int Number() {
    // A "*" takes its value from the next argument, which must be a plain int. A long or unsigned
    // argument here is rejected as invalid.
    if (FPos < FFmt.size() && FFmt[FPos] == '*') {
      ++FPos;
      const TVarRec& arg = NextArg();
      if (arg.Kind() != TVarRec::TKind::vkInt32) {
        Invalid();
      }
      return static_cast<int>(arg.AsInt64());
    }
    int value = -1;
    while (FPos < FFmt.size() && std::isdigit(static_cast<unsigned char>(FFmt[FPos]))) {
      // The value starts at -1 so "no digits" can be told apart from zero. For "12" it goes -1,
      // then 1, then 12.
      value = (value < 0 ? 0 : value) * 10 + (FFmt[FPos] - '0');
      if (value > MaxWidth) {
        Invalid();
      }
      ++FPos;
    }
    return value;
  }

  void Directive(std::string& Out);
  std::string Integer(char Type, int Precision, const TVarRec& Arg) const;
  std::string Float(char Type, int Precision, const TVarRec& Arg) const;

  const TFormatSettings& FSettings;
  std::string_view FFmt;
  const TVarRec* FArgs;
  std::size_t FCount;
  std::size_t FNext = 0;
  std::size_t FPos = 0;
};

std::string TFormatter::Run() {
  std::string out;
  out.reserve(FFmt.size() + 16);
  while (FPos < FFmt.size()) {
    const std::size_t percent = FFmt.find('%', FPos);
    // When no "%" remains, percent is npos, so npos - FPos makes substr copy the rest of the
    // pattern.
    out.append(FFmt.substr(FPos, percent - FPos));
    if (percent == std::string_view::npos) {
      break;
    }
    FPos = percent + 1;
    Directive(out);
  }
  return out;
}

void TFormatter::Directive(std::string& Out) {
  // "%%" emits a literal percent sign and consumes no argument.
  if (FPos < FFmt.size() && FFmt[FPos] == '%') {
    Out.push_back('%');
    ++FPos;
    return;
  }
  int width = Number();
  // The first number is only an index when a colon follows it; otherwise it stays the width. For
  // example, "%1:5d" sets FNext to 1, then reads width 5.
  if (FPos < FFmt.size() && FFmt[FPos] == ':') {
    // An index moves the argument cursor; later directives continue after it.
    ++FPos;
    if (width < 0) {
      Invalid();
    }
    FNext = static_cast<std::size_t>(width);
    width = -1;
  }
  bool left = false;
  // "-" is accepted only where no width has been read yet, so "%5-d" fails at the type check.
  if (width < 0 && FPos < FFmt.size() && FFmt[FPos] == '-') {
    left = true;
    ++FPos;
  }
  if (width < 0) {
    width = Number();
  }
  int precision = -1;
  if (FPos < FFmt.size() && FFmt[FPos] == '.') {
    ++FPos;
    precision = Number();
    // A bare "." with no digits means precision 0; for %s that prints an empty string.
    if (precision < 0) {
      precision = 0;
    }
  }
  if (FPos >= FFmt.size()) {
    Invalid();
  }
  // The type letter is lower-cased, so "%D" and "%d" behave alike.
  const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(FFmt[FPos++])));
  std::string text;
  switch (type) {
  case 'd':
  case 'u':
  case 'x': text = Integer(type, precision, NextArg()); break;
  case 'f':
  case 'n':
  case 'e':
  case 'g': text = Float(type, precision, NextArg()); break;
  case 's': {
    const TVarRec& arg = NextArg();
    if (arg.Kind() == TVarRec::TKind::vkString) {
      text = arg.AsString();
    } else if (arg.Kind() == TVarRec::TKind::vkChar) {
      text = arg.AsChar();
    } else {
      Invalid();
    }
    if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) {
      text.resize(precision);
    }
    break;
  }
  default: Invalid();
  }
  // Width only pads and never truncates. With width 5 and text "42", three spaces are added.
  const std::size_t pad = width > 0 && text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0;
  if (!left) {
    Out.append(pad, ' ');
  }
  Out += text;
  if (left) {
    Out.append(pad, ' ');
  }
}

std::string TFormatter::Integer(char Type, int Precision, const TVarRec& Arg) const {
  if (!Arg.IsInteger()) {
    Invalid();
  }
  bool negative = false;
  std::uint64_t magnitude;
  // A vkUInt64 argument is always printed unsigned, even for %d.
  if (Arg.Kind() == TVarRec::TKind::vkUInt64) {
    magnitude = Arg.AsUInt64();
  } else if (Type == 'd') {
    const std::int64_t value = Arg.AsInt64();
    negative = value < 0;
    // Negating in unsigned arithmetic keeps INT64_MIN representable: 0 - 2^63 wraps to 2^63.
    magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  } else if (Arg.Kind() == TVarRec::TKind::vkInt32) {
    // As in Delphi, an Integer shows its 32-bit pattern for %u and %x.
    magnitude = static_cast<std::uint32_t>(Arg.AsInt64());
  } else {
    magnitude = static_cast<std::uint64_t>(Arg.AsInt64());
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, Type == 'x' ? "%llX" : "%llu", static_cast<unsigned long long>(magnitude));
  std::string digits(buffer);
  // The zero-fill goes before the sign is added, so -5 with precision 3 gives "-005".
  if (Precision > 0 && digits.size() < static_cast<std::size_t>(Precision)) {
    digits.insert(0, Precision - digits.size(), '0');
  }
  return negative ? "-" + digits : digits;
}

std::string TFormatter::Float(char Type, int Precision, const TVarRec& Arg) const {
  if (Arg.Kind() != TVarRec::TKind::vkExtended) {
    Invalid();
  }
  const long double value = Arg.AsExtended();
  switch (Type) {
  // Without a precision, f and n use 2 decimals, while e and g use 15 significant digits.
  case 'f': return FloatToTextFixed(value, Precision < 0 ? 2 : Precision, false, FSettings);
  case 'n': return FloatToTextFixed(value, Precision < 0 ? 2 : Precision, true, FSettings);
  case 'e': return FloatToTextExponent(value, Precision < 0 ? 15 : Precision, FSettings);
  default: return FloatToTextGeneral(value, Precision < 0 ? 15 : Precision, FSettings);
  }
}

} // namespace

std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
  return Format(FormatSettings, Fmt, Args);
}

std::string Format(const TFormatSettings& Settings, std::string_view Fmt, std::initializer_list<TVarRec> Args) {
  return TFormatter(Settings, Fmt, Args).Run();
}

} // namespace sonolog::rtl
