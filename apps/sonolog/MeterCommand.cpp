// sonolog meter: paints a Tdbmeter on a form, as its published properties
// say, into a picture file or the terminal.
//
// The options are the meter's published properties, read here rather than by
// the program's option parser: they are applied in the order given, and their
// values may be negative numbers, which a general parser would take for
// options.

#include "Commands.h"

#include "DeviceProblems.h"
#include "ProgramOptions.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "sonolog/meter/dbmeter.h"
#include "sonolog/platform/controls/Form.h"
#include "sonolog/platform/gfx/HalfBlocks.h"
#include "sonolog/platform/gfx/PictureFiles.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog {
namespace {

// Large enough for any screen; two bitmaps of this size take 2 GiB.
constexpr int MaxMeterSide = 16384;

// A usage error: the message, without the program's prefix.
struct TUsageError {
  // Thrown by Parse, ParseValue and Apply, and caught in RunMeter, which passes 2 to ReportError
  // as the exit status for it.
  std::string Message;
};

// One property assignment from the command line: the property's type information, the text as
// typed (kept so that Apply can quote it in an error) and the ordinal that ParseValue made of it.
struct TSetting {
  const rtl::TPropInfo* Property;
  std::string Text;
  std::int64_t Value = 0;
};

// The parsed command line. Size is kept apart from Settings so that RunMeter can apply Width and
// Height and size the form before any other property, wherever they stood on the line.
struct TRequest {
  std::vector<TSetting> Size; // Width and Height, applied first
  std::vector<TSetting> Settings;
  std::string Output;
  bool Terminal = false;
  bool Help = false;
};

// Accepts decimal with an optional '-', or hexadecimal after 0x, 0X or $, unsigned. For example,
// "$FF" gives 255 and "-12" gives -12, while "+5", "0x-1", "12px" and out-of-range values give
// nullopt.
std::optional<std::int64_t> ParseInteger(std::string_view Text) {
  int base = 10;
  // The size checks leave at least one digit after the prefix. "0x" alone goes on as decimal and
  // fails on the 'x'; "$" alone fails as decimal.
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Text.remove_prefix(2);
    base = 16;
  } else if (Text.size() > 1 && Text[0] == '$') {
    // As form files write hexadecimal.
    Text.remove_prefix(1);
    base = 16;
  }
  if (Text.empty() || Text[0] == '+' || (base == 16 && Text[0] == '-')) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value, base);
  // Rejects trailing characters that from_chars left unread, as well as overflow.
  if (error != std::errc() || end != Text.data() + Text.size()) {
    return std::nullopt;
  }
  return value;
}

// Joins names for messages, for example {"a","b","c"} into "a, b or c". One name stands alone, and
// an empty list gives "".
std::string Choices(const std::vector<std::string>& Names) {
  std::string text;
  for (std::size_t i = 0; i < Names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == Names.size() ? " or " : ", ") + Names[i];
  }
  return text;
}

// The ordinal that Text names for Property, or a usage error.
std::int64_t ParseValue(const rtl::TPropInfo& Property, const std::string& Text) {
  const std::string wrong = Property.Name + " takes ";
  const std::string given = ", not '" + Text + "'";
  switch (Property.Kind) {
  case rtl::TTypeKind::tkBoolean:
    if (Text == "true") return 1;
    if (Text == "false") return 0;
    throw TUsageError{wrong + "true or false" + given};
  case rtl::TTypeKind::tkEnumeration: {
    // Names as form files write them, or the ordinal, as older forms hold it.
    if (const std::int64_t ordinal = rtl::GetEnumValue(Property, Text); ordinal >= 0) return ordinal;
    // The ordinal fallback must index an existing name: with three names "2" is accepted, while
    // "3" and "-1" are not.
    const std::optional<std::int64_t> ordinal = ParseInteger(Text);
    if (ordinal && *ordinal >= 0 && std::uint64_t(*ordinal) < Property.EnumNames.size()) return *ordinal;
    throw TUsageError{wrong + Choices(Property.EnumNames) + given};
  }
  case rtl::TTypeKind::tkInteger: break;
  default: throw TUsageError{Property.Name + " cannot be set from the command line"};
  }
  // Named integers such as colour and cursor identifiers are tried before numbers, so "clLime"
  // resolves through the ident map.
  if (Property.Idents != nullptr) {
    if (const std::optional<std::int64_t> named = rtl::IdentToInt(*Property.Idents, Text)) return *named;
  }
  const std::optional<std::int64_t> value = ParseInteger(Text);
  // For example, 0x0000FF00 and 65280 pass, while 0x01000000 fails because its top byte is set. A
  // name like clBtnFace has already been returned above.
  if (Property.TypeName == "TColor") {
    // A number sets an RGB colour: a top byte in a number is more likely a
    // mistake (an alpha channel) than a wish. System colours go by name.
    if (!value || *value < 0 || *value > 0x00FFFFFF) {
      throw TUsageError{wrong + "a colour name (clLime, clBtnFace, ...) or 0x00BBGGRR, in hexadecimal or decimal" +
                        given};
    }
    return *value;
  }
  // Limiting the sides here keeps a huge picture from being allocated before the error shows.
  if (Property.Name == "Width" || Property.Name == "Height") {
    if (!value || *value < 1 || *value > MaxMeterSide) {
      throw TUsageError{wrong + "1 to " + std::to_string(MaxMeterSide) + " pixels" + given};
    }
    return *value;
  }
  // Types that have names get a message pointing to --help, and plain integers get one naming
  // their type.
  if (!value && Property.Idents != nullptr) {
    throw TUsageError{wrong + "a " + Property.TypeName + " name (see --help) or an integer" + given};
  }
  if (!value) throw TUsageError{wrong + "an integer (" + Property.TypeName + ")" + given};
  return *value;
}

// Walks the arguments once. --help/-h and --terminal are flags, while -o and every --Name consume
// the next argument as their value, which is why "--Offset -5" works. Each value is checked as it
// is read, so the first bad one ends parsing, even after --help.
TRequest Parse(const std::vector<std::string>& Arguments) {
  TRequest request;
  const rtl::TPropList& properties = meter::Tdbmeter::PublishedProperties();
  for (std::size_t i = 0; i < Arguments.size(); ++i) {
    const std::string& argument = Arguments[i];
    if (argument == "--help" || argument == "-h") {
      request.Help = true;
      continue;
    }
    if (argument == "--terminal") {
      request.Terminal = true;
      continue;
    }
    const bool isOutput = argument == "-o";
    // rfind at position 0 is a prefix test for "--".
    if (!isOutput && argument.rfind("--", 0) != 0) {
      throw TUsageError{"unexpected argument '" + argument + "'"};
    }
    if (i + 1 == Arguments.size()) {
      throw TUsageError{argument + " needs a value"};
    }
    const std::string& text = Arguments[++i];
    if (isOutput) {
      if (!gfx::IsPictureFileName(text)) throw TUsageError{"-o takes a .png or .ppm file, not '" + text + "'"};
      request.Output = text;
      continue;
    }
    // Property names match exactly, case included.
    const std::string name = argument.substr(2);
    const auto found = std::find_if(properties.begin(), properties.end(),
                                    [&name](const rtl::TPropInfo& Info) { return Info.Name == name; });
    if (found == properties.end()) {
      throw TUsageError{"unknown property " + name};
    }
    if (name == "Left" || name == "Top") {
      throw TUsageError{name + " cannot be set here: the picture is the meter's own, wherever it lies"};
    }
    // A property given twice is stored twice and applied twice, in order.
    TSetting setting{&*found, text, ParseValue(*found, text)};
    (name == "Width" || name == "Height" ? request.Size : request.Settings).push_back(std::move(setting));
  }
  // Without --help, at least one output is required; both -o and --terminal may be given together.
  if (!request.Help && request.Output.empty() && !request.Terminal) {
    throw TUsageError{"give -o FILE.png, -o FILE.ppm or --terminal"};
  }
  return request;
}

// Lists every published property except method properties and Left and Top, which Parse rejects,
// then the colour and cursor names that ParseValue accepts.
void ShowHelp(std::ostream& Out) {
  Out << "Usage: sonolog meter [--Width W] [--Height H] [--<Property> VALUE ...] [-o FILE.png|FILE.ppm] "
         "[--terminal]\n"
         "Paints a level meter of W x H pixels (80 x 17 unless given). Width and Height are set first,\n"
         "then the properties in the order given. Enumerations take their names (or ordinals), Booleans\n"
         "true or false, colours and cursors their names as form files write them, or numbers: colours\n"
         "0x00BBGGRR, $00BBGGRR or decimal; numbers may be negative. --terminal draws the meter here.\n"
         "Properties:\n";
  for (const rtl::TPropInfo& info : meter::Tdbmeter::PublishedProperties()) {
    if (info.Kind == rtl::TTypeKind::tkMethod || info.Name == "Left" || info.Name == "Top") continue;
    Out << "  --" << info.Name << " " << info.TypeName;
    if (!info.EnumNames.empty() && info.Kind == rtl::TTypeKind::tkEnumeration) {
      Out << " (" << Choices(info.EnumNames) << ")";
    }
    Out << "\n";
  }
  const auto names = [&Out](const char* Title, const rtl::TIdentMap& Map) {
    std::vector<std::string> list;
    for (const rtl::TIdentMapEntry& entry : Map) list.emplace_back(entry.Name);
    Out << Title << ": " << Choices(list) << "\n";
  };
  names("Colour names", gfx::ColorIdents());
  names("Cursor names", controls::CursorIdents());
  Out << "\n" << ProgramOptionsHelp();
}

// Only range errors become usage errors. Any other rtl::Exception from the setter reaches
// RunMeter's second handler.
void Apply(meter::Tdbmeter& Meter, const TSetting& Setting) {
  try {
    Setting.Property->SetOrd(Meter, Setting.Value);
  } catch (const rtl::ERangeError&) {
    throw TUsageError{Setting.Property->Name + " takes " + Setting.Property->TypeName + " values, and '" +
                      Setting.Text + "' lies outside them"};
  }
}

} // namespace

// Order matters: parse, then help, then Width and Height, then form bounds, then the remaining
// settings, then paint, then outputs. The form must be sized from the meter's final Width and
// Height before painting.
int RunMeter(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  TRequest request;
  try {
    request = Parse(Arguments);
  } catch (const TUsageError& error) {
    return ReportError(Err, "meter", error.Message, 2);
  }
  if (request.Help) {
    ShowHelp(Out);
    return 0;
  }

  controls::TForm form(nullptr);
  auto* meter = new meter::Tdbmeter(&form);
  meter->SetParent(&form);
  try {
    for (const TSetting& setting : request.Size) Apply(*meter, setting);
    // The meter lies at the form's top-left corner and fills it, so the
    // form's picture is exactly the meter's.
    form.SetBounds(0, 0, meter->Width(), meter->Height());
    for (const TSetting& setting : request.Settings) Apply(*meter, setting);
    form.Repaint();
  } catch (const TUsageError& error) {
    return ReportError(Err, "meter", error.Message, 2);
  } catch (const rtl::Exception& error) {
    return ReportError(Err, "meter", error.Message());
  }

  if (!request.Output.empty()) {
    try {
      form.SaveToFile(request.Output);
    } catch (const rtl::Exception& error) {
      // A save failure is reported under the output file's name rather than "meter".
      return ReportError(Err, request.Output, error.Message());
    }
  }
  if (request.Terminal) gfx::WriteHalfBlocks(Out, form.Picture());
  return 0;
}

// Finds the meter subcommand only when just --device options precede it (index 0 is the program
// name). For example, for {sonolog, --device, virtual, meter, --Width, 100, --device, default},
// Program becomes {sonolog, --device, virtual, meter, --device, default} and MeterArguments
// becomes {--Width, 100}.
TMeterSplit SplitMeterArguments(const std::vector<std::string>& Arguments) {
  TMeterSplit split;
  std::size_t meterAt = 0;
  for (std::size_t i = 1; i < Arguments.size(); ++i) {
    const std::string_view argument = Arguments[i];
    if (argument == "meter") {
      meterAt = i;
      break;
    }
    if (argument == "--device") {
      // Skips the option's value, so in "--device meter" the word meter is never taken for the
      // subcommand.
      ++i;
      continue;
    }
    // Any other argument ends the search, and meter is then not split out.
    if (!argument.starts_with("--device=")) break;
  }
  // Zero can only mean not found, since the search starts at 1.
  split.Meter = meterAt != 0;
  if (!split.Meter) {
    split.Program = Arguments;
    return split;
  }
  split.Program.assign(Arguments.begin(), Arguments.begin() + std::ptrdiff_t(meterAt) + 1);
  for (std::size_t i = meterAt + 1; i < Arguments.size(); ++i) {
    // A trailing --device without a value goes to MeterArguments, where Parse reports that it
    // needs a value.
    if (Arguments[i] == "--device" && i + 1 < Arguments.size()) {
      split.Program.push_back(Arguments[i]);
      split.Program.push_back(Arguments[++i]);
      continue;
    }
    split.MeterArguments.push_back(Arguments[i]);
  }
  return split;
}

} // namespace sonolog
