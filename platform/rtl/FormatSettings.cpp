#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "sonolog/platform/rtl/Format.h"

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
  locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    return result;
  }
  char decimal = result.DecimalSeparator;
  char thousand = result.ThousandSeparator;
  SeparatorFrom(nl_langinfo_l(RADIXCHAR, locale), decimal);
  SeparatorFrom(nl_langinfo_l(THOUSEP, locale), thousand);
  freelocale(locale);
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
