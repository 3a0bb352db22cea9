// sonolog meter: paints a Tdbmeter on a form, as its published properties
// say, into a picture file or the terminal.
//
// The options are the meter's published properties, read here rather than by
// the program's option parser: they are applied in the order given, and their
// values may be negative numbers, which a general parser would take for
// options.

#include "Commands.h"

#include "DeviceProblems.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "meter/dbmeter.h"
#include "platform/controls/Form.h"
#include "platform/gfx/HalfBlocks.h"
#include "platform/gfx/PictureFiles.h"
#include "platform/rtl/Exceptions.h"

namespace sonolog {
namespace {

// Large enough for any screen; two bitmaps of this size take 2 GiB.
constexpr int MaxMeterSide = 16384;

// A usage error: the message, without the program's prefix.
struct TUsageError {
  std::string Message;
};

struct TSetting {
  const rtl::TPropInfo* Property;
  std::string Text;
  std::int64_t Value = 0;
};

struct TRequest {
  std::vector<TSetting> Size; // Width and Height, applied first
  std::vector<TSetting> Settings;
  std::string Output;
  bool Terminal = false;
  bool Help = false;
};

std::optional<std::int64_t> ParseInteger(std::string_view Text) {
  int Base = 10;
  if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Text.remove_prefix(2);
    Base = 16;
  } else if (Text.size() > 1 && Text[0] == '$') {
    // As form files write hexadecimal.
    Text.remove_prefix(1);
    Base = 16;
  }
  if (Text.empty() || Text[0] == '+' || (Base == 16 && Text[0] == '-')) {
    return std::nullopt;
  }
  std::int64_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value, Base);
  if (Error != std::errc() || End != Text.data() + Text.size()) {
    return std::nullopt;
  }
  return Value;
}

std::string Choices(const std::vector<std::string>& Names) {
  std::string Text;
  for (std::size_t I = 0; I < Names.size(); ++I) {
    Text += (I == 0 ? "" : I + 1 == Names.size() ? " or " : ", ") + Names[I];
  }
  return Text;
}

// The ordinal that Text names for Property, or a usage error.
std::int64_t ParseValue(const rtl::TPropInfo& Property, const std::string& Text) {
  const std::string Wrong = Property.Name + " takes ";
  const std::string Given = ", not '" + Text + "'";
  switch (Property.Kind) {
  case rtl::TTypeKind::tkBoolean:
    if (Text == "true") return 1;
    if (Text == "false") return 0;
    throw TUsageError{Wrong + "true or false" + Given};
  case rtl::TTypeKind::tkEnumeration: {
    // Names as form files write them, or the ordinal, as older forms hold it.
    if (const std::int64_t Ordinal = rtl::GetEnumValue(Property, Text); Ordinal >= 0) return Ordinal;
    const std::optional<std::int64_t> Ordinal = ParseInteger(Text);
    if (Ordinal && *Ordinal >= 0 && std::uint64_t(*Ordinal) < Property.EnumNames.size()) return *Ordinal;
    throw TUsageError{Wrong + Choices(Property.EnumNames) + Given};
  }
  case rtl::TTypeKind::tkInteger: break;
  default: throw TUsageError{Property.Name + " cannot be set from the command line"};
  }
  if (Property.Idents != nullptr) {
    if (const std::optional<std::int64_t> Named = rtl::IdentToInt(*Property.Idents, Text)) return *Named;
  }
  const std::optional<std::int64_t> Value = ParseInteger(Text);
  if (Property.TypeName == "TColor") {
    // A number sets an RGB colour: a top byte in a number is more likely a
    // mistake (an alpha channel) than a wish. System colours go by name.
    if (!Value || *Value < 0 || *Value > 0x00FFFFFF) {
      throw TUsageError{Wrong + "a colour name (clLime, clBtnFace, ...) or 0x00BBGGRR, in hexadecimal or decimal" +
                        Given};
    }
    return *Value;
  }
  if (Property.Name == "Width" || Property.Name == "Height") {
    if (!Value || *Value < 1 || *Value > MaxMeterSide) {
      throw TUsageError{Wrong + "1 to " + std::to_string(MaxMeterSide) + " pixels" + Given};
    }
    return *Value;
  }
  if (!Value && Property.Idents != nullptr) {
    throw TUsageError{Wrong + "a " + Property.TypeName + " name (see --help) or an integer" + Given};
  }
  if (!Value) throw TUsageError{Wrong + "an integer (" + Property.TypeName + ")" + Given};
  return *Value;
}

TRequest Parse(const std::vector<std::string>& Arguments) {
  TRequest Request;
  const rtl::TPropList& Properties = meter::Tdbmeter::PublishedProperties();
  for (std::size_t I = 0; I < Arguments.size(); ++I) {
    const std::string& Argument = Arguments[I];
    if (Argument == "--help" || Argument == "-h") {
      Request.Help = true;
      continue;
    }
    if (Argument == "--terminal") {
      Request.Terminal = true;
      continue;
    }
    const bool IsOutput = Argument == "-o";
    if (!IsOutput && Argument.rfind("--", 0) != 0) {
      throw TUsageError{"unexpected argument '" + Argument + "'"};
    }
    if (I + 1 == Arguments.size()) {
      throw TUsageError{Argument + " needs a value"};
    }
    const std::string& Text = Arguments[++I];
    if (IsOutput) {
      if (!gfx::IsPictureFileName(Text)) throw TUsageError{"-o takes a .png or .ppm file, not '" + Text + "'"};
      Request.Output = Text;
      continue;
    }
    const std::string Name = Argument.substr(2);
    const auto Found = std::find_if(Properties.begin(), Properties.end(),
                                    [&Name](const rtl::TPropInfo& Info) { return Info.Name == Name; });
    if (Found == Properties.end()) {
      throw TUsageError{"unknown property " + Name};
    }
    if (Name == "Left" || Name == "Top") {
      throw TUsageError{Name + " cannot be set here: the picture is the meter's own, wherever it lies"};
    }
    TSetting Setting{&*Found, Text, ParseValue(*Found, Text)};
    (Name == "Width" || Name == "Height" ? Request.Size : Request.Settings).push_back(std::move(Setting));
  }
  if (!Request.Help && Request.Output.empty() && !Request.Terminal) {
    throw TUsageError{"give -o FILE.png, -o FILE.ppm or --terminal"};
  }
  return Request;
}

void ShowHelp(std::ostream& Out) {
  Out << "Usage: sonolog meter [--Width W] [--Height H] [--<Property> VALUE ...] [-o FILE.png|FILE.ppm] "
         "[--terminal]\n"
         "Paints a level meter of W x H pixels (80 x 17 unless given). Width and Height are set first,\n"
         "then the properties in the order given. Enumerations take their names (or ordinals), Booleans\n"
         "true or false, colours and cursors their names as form files write them, or numbers: colours\n"
         "0x00BBGGRR, $00BBGGRR or decimal; numbers may be negative. --terminal draws the meter here.\n"
         "Properties:\n";
  for (const rtl::TPropInfo& Info : meter::Tdbmeter::PublishedProperties()) {
    if (Info.Kind == rtl::TTypeKind::tkMethod || Info.Name == "Left" || Info.Name == "Top") continue;
    Out << "  --" << Info.Name << " " << Info.TypeName;
    if (!Info.EnumNames.empty() && Info.Kind == rtl::TTypeKind::tkEnumeration) {
      Out << " (" << Choices(Info.EnumNames) << ")";
    }
    Out << "\n";
  }
  const auto Names = [&Out](const char* Title, const rtl::TIdentMap& Map) {
    std::vector<std::string> List;
    for (const rtl::TIdentMapEntry& Entry : Map) List.emplace_back(Entry.Name);
    Out << Title << ": " << Choices(List) << "\n";
  };
  Names("Colour names", gfx::ColorIdents());
  Names("Cursor names", controls::CursorIdents());
}

void Apply(meter::Tdbmeter& Meter, const TSetting& Setting) {
  try {
    Setting.Property->SetOrd(Meter, Setting.Value);
  } catch (const rtl::ERangeError&) {
    throw TUsageError{Setting.Property->Name + " takes " + Setting.Property->TypeName + " values, and '" +
                      Setting.Text + "' lies outside them"};
  }
}

} // namespace

int RunMeter(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  TRequest Request;
  try {
    Request = Parse(Arguments);
  } catch (const TUsageError& Error) {
    return ReportError(Err, "meter", Error.Message, 2);
  }
  if (Request.Help) {
    ShowHelp(Out);
    return 0;
  }

  controls::TForm Form(nullptr);
  auto* Meter = new meter::Tdbmeter(&Form);
  Meter->SetParent(&Form);
  try {
    for (const TSetting& Setting : Request.Size) Apply(*Meter, Setting);
    // The meter lies at the form's top-left corner and fills it, so the
    // form's picture is exactly the meter's.
    Form.SetBounds(0, 0, Meter->Width(), Meter->Height());
    for (const TSetting& Setting : Request.Settings) Apply(*Meter, Setting);
    Form.Repaint();
  } catch (const TUsageError& Error) {
    return ReportError(Err, "meter", Error.Message, 2);
  } catch (const rtl::Exception& Error) {
    return ReportError(Err, "meter", Error.Message());
  }

  if (!Request.Output.empty()) {
    try {
      Form.SaveToFile(Request.Output);
    } catch (const rtl::Exception& Error) {
      return ReportError(Err, Request.Output, Error.Message());
    }
  }
  if (Request.Terminal) gfx::WriteHalfBlocks(Out, Form.Picture());
  return 0;
}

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
      ++i;
      continue;
    }
    if (!argument.starts_with("--device=")) break;
  }
  split.Meter = meterAt != 0;
  if (!split.Meter) {
    split.Program = Arguments;
    return split;
  }
  split.Program.assign(Arguments.begin(), Arguments.begin() + std::ptrdiff_t(meterAt) + 1);
  for (std::size_t i = meterAt + 1; i < Arguments.size(); ++i) {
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
