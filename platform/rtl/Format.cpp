#include "platform/rtl/Format.h"

#include <cctype>
#include <cstdio>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatToText.h"

namespace rtl {

bool TVarRec::IsInteger() const {
  return FKind == TKind::vkInt32 || FKind == TKind::vkInt64 || FKind == TKind::vkUInt64;
}

namespace {

constexpr int MaxWidth = 1 << 20;

class TFormatter {
public:
  TFormatter(const TFormatSettings& Settings, std::string_view Fmt,
             std::initializer_list<TVarRec> Args)
      : FSettings(Settings), FFmt(Fmt), FArgs(Args.begin()), FCount(Args.size()) {}

  std::string Run();

private:
  [[noreturn]] void Invalid() const {
    throw EConvertError("Format '" + std::string(FFmt) + "' invalid or incompatible with argument");
  }

  const TVarRec& NextArg() {
    if (FNext >= FCount) {
      throw EConvertError("No argument for format '" + std::string(FFmt) + "'");
    }
    return FArgs[FNext++];
  }

  // Reads digits or "*" at FPos; returns -1 when neither is there.
  int Number() {
    if (FPos < FFmt.size() && FFmt[FPos] == '*') {
      ++FPos;
      const TVarRec& Arg = NextArg();
      if (Arg.Kind() != TVarRec::TKind::vkInt32) {
        Invalid();
      }
      return static_cast<int>(Arg.AsInt64());
    }
    int Value = -1;
    while (FPos < FFmt.size() && std::isdigit(static_cast<unsigned char>(FFmt[FPos]))) {
      Value = (Value < 0 ? 0 : Value) * 10 + (FFmt[FPos] - '0');
      if (Value > MaxWidth) {
        Invalid();
      }
      ++FPos;
    }
    return Value;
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
  std::string Out;
  Out.reserve(FFmt.size() + 16);
  while (FPos < FFmt.size()) {
    const std::size_t Percent = FFmt.find('%', FPos);
    Out.append(FFmt.substr(FPos, Percent - FPos));
    if (Percent == std::string_view::npos) {
      break;
    }
    FPos = Percent + 1;
    Directive(Out);
  }
  return Out;
}

void TFormatter::Directive(std::string& Out) {
  if (FPos < FFmt.size() && FFmt[FPos] == '%') {
    Out.push_back('%');
    ++FPos;
    return;
  }
  int Width = Number();
  if (FPos < FFmt.size() && FFmt[FPos] == ':') {
    // An index moves the argument cursor; later directives continue after it.
    ++FPos;
    if (Width < 0) {
      Invalid();
    }
    FNext = static_cast<std::size_t>(Width);
    Width = -1;
  }
  bool Left = false;
  if (Width < 0 && FPos < FFmt.size() && FFmt[FPos] == '-') {
    Left = true;
    ++FPos;
  }
  if (Width < 0) {
    Width = Number();
  }
  int Precision = -1;
  if (FPos < FFmt.size() && FFmt[FPos] == '.') {
    ++FPos;
    Precision = Number();
    if (Precision < 0) {
      Precision = 0;
    }
  }
  if (FPos >= FFmt.size()) {
    Invalid();
  }
  const char Type = static_cast<char>(std::tolower(static_cast<unsigned char>(FFmt[FPos++])));
  std::string Text;
  switch (Type) {
  case 'd':
  case 'u':
  case 'x':
    Text = Integer(Type, Precision, NextArg());
    break;
  case 'f':
  case 'n':
  case 'e':
  case 'g':
    Text = Float(Type, Precision, NextArg());
    break;
  case 's': {
    const TVarRec& Arg = NextArg();
    if (Arg.Kind() == TVarRec::TKind::vkString) {
      Text = Arg.AsString();
    } else if (Arg.Kind() == TVarRec::TKind::vkChar) {
      Text = Arg.AsChar();
    } else {
      Invalid();
    }
    if (Precision >= 0 && Text.size() > static_cast<std::size_t>(Precision)) {
      Text.resize(Precision);
    }
    break;
  }
  default:
    Invalid();
  }
  const std::size_t Pad = Width > 0 && Text.size() < static_cast<std::size_t>(Width)
                              ? Width - Text.size()
                              : 0;
  if (!Left) {
    Out.append(Pad, ' ');
  }
  Out += Text;
  if (Left) {
    Out.append(Pad, ' ');
  }
}

std::string TFormatter::Integer(char Type, int Precision, const TVarRec& Arg) const {
  if (!Arg.IsInteger()) {
    Invalid();
  }
  bool Negative = false;
  std::uint64_t Magnitude;
  if (Arg.Kind() == TVarRec::TKind::vkUInt64) {
    Magnitude = Arg.AsUInt64();
  } else if (Type == 'd') {
    const std::int64_t Value = Arg.AsInt64();
    Negative = Value < 0;
    Magnitude = Negative ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
  } else if (Arg.Kind() == TVarRec::TKind::vkInt32) {
    // As in Delphi, an Integer shows its 32-bit pattern for %u and %x.
    Magnitude = static_cast<std::uint32_t>(Arg.AsInt64());
  } else {
    Magnitude = static_cast<std::uint64_t>(Arg.AsInt64());
  }
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, Type == 'x' ? "%llX" : "%llu",
                static_cast<unsigned long long>(Magnitude));
  std::string Digits(Buffer);
  if (Precision > 0 && Digits.size() < static_cast<std::size_t>(Precision)) {
    Digits.insert(0, Precision - Digits.size(), '0');
  }
  return Negative ? "-" + Digits : Digits;
}

std::string TFormatter::Float(char Type, int Precision, const TVarRec& Arg) const {
  if (Arg.Kind() != TVarRec::TKind::vkExtended) {
    Invalid();
  }
  const long double Value = Arg.AsExtended();
  switch (Type) {
  case 'f':
    return FloatToTextFixed(Value, Precision < 0 ? 2 : Precision, false, FSettings);
  case 'n':
    return FloatToTextFixed(Value, Precision < 0 ? 2 : Precision, true, FSettings);
  case 'e':
    return FloatToTextExponent(Value, Precision < 0 ? 15 : Precision, FSettings);
  default:
    return FloatToTextGeneral(Value, Precision < 0 ? 15 : Precision, FSettings);
  }
}

} // namespace

std::string Format(std::string_view Fmt, std::initializer_list<TVarRec> Args) {
  return Format(FormatSettings, Fmt, Args);
}

std::string Format(const TFormatSettings& Settings, std::string_view Fmt,
                   std::initializer_list<TVarRec> Args) {
  return TFormatter(Settings, Fmt, Args).Run();
}

} // namespace rtl
