#include <cstring>
#include <string>

#include "sonolog/platform/rtl/Format.h"
#include "sonolog/platform/rtl/OsSeam.h"

namespace sonolog::rtl {

namespace {

// A separator must be one byte; a longer one that is a space in UTF-8
// (no-break or narrow no-break) still means "space", anything else is unusable.
bool SeparatorFrom(const char* Text, char& Separator) {
  if (Text == nullptr) {
    return false;
  }
  if (std::strlen(Text) == 1) {
    Separator = Text[0];
    return true;
  }
  if (std::strcmp(Text, "\u00A0") == 0 || std::strcmp(Text, "\u202F") == 0) {
    Separator = ' ';
    return true;
  }
  return false;
}

} // namespace

TFormatSettings TFormatSettings::FromEnvironment() {
  TFormatSettings result;
  std::string decimalText;
  std::string thousandText;
  if (!os::NumberSeparators(decimalText, thousandText)) {
    return result;
  }
  char decimal = result.DecimalSeparator;
  char thousand = result.ThousandSeparator;
  SeparatorFrom(decimalText.c_str(), decimal);
  SeparatorFrom(thousandText.c_str(), thousand);
  // The two must differ or numbers could not be read back; the C locale, for
  // one, has no thousand separator at all and keeps the default.
  if (thousand == decimal) {
    thousand = decimal == ',' ? '.' : ',';
  }
  result.DecimalSeparator = decimal;
  result.ThousandSeparator = thousand;
  return result;
}

// Constant-initialised to the defaults, so that code running before this
// file's dynamic initialisation still sees usable separators.
constinit TFormatSettings FormatSettings{};

namespace {
[[maybe_unused]] const bool FormatSettingsRead = (FormatSettings = TFormatSettings::FromEnvironment(), true);
} // namespace

} // namespace sonolog::rtl
