#include "Commands.h"

#include "DeviceProblems.h"

#include "FormClasses.h"
#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/FormFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace sonolog {
namespace {

void PrintComponent(const rtl::TComponent& Component, std::ostream& Out) {
  Out << Component.Name() << ": " << Component.ClassName() << "\n";
  for (const rtl::TPropInfo& property : rtl::PropertiesOf(Component)) {
    if (property.Kind == rtl::TTypeKind::tkMethod) continue;
    Out << "  " << property.Name << " = " << rtl::PropertyValueText(property, Component).value_or("(none)") << "\n";
  }
}

} // namespace

std::string ReadFormFile(const std::string& File, std::int64_t MaxBytes) {
  // The stream keeps no reason of its own; a failed open or read leaves it in
  // errno (a folder opens, and its read fails).
  const auto failure = [](const char* What) {
    const int reason = errno;
    return rtl::Exception(std::string(What) + (reason != 0 ? std::string(": ") + std::strerror(reason) : ""));
  };
  errno = 0;
  std::ifstream in(File, std::ios::binary);
  if (!in) throw failure("cannot open the form file");
  // Read in pieces up to one byte past the limit, so that an endless file
  // (/dev/zero, a pipe) is refused after the limit instead of filling memory.
  std::string text;
  char piece[64 * 1024];
  while (in && static_cast<std::int64_t>(text.size()) <= MaxBytes) {
    const auto wanted = std::min<std::int64_t>(sizeof piece, MaxBytes + 1 - static_cast<std::int64_t>(text.size()));
    in.read(piece, wanted);
    text.append(piece, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw failure("cannot read the form file");
  if (static_cast<std::int64_t>(text.size()) > MaxBytes) {
    const std::string limit = MaxBytes >= (1 << 20) && MaxBytes % (1 << 20) == 0
                                  ? std::to_string(MaxBytes >> 20) + " MiB"
                                  : std::to_string(MaxBytes) + " bytes";
    throw rtl::Exception("the form file is larger than " + limit + ", more than any form");
  }
  return text;
}

int RunForm(const std::string& File, std::ostream& Out, std::ostream& Err, std::int64_t MaxBytes) {
  std::string text;
  try {
    text = ReadFormFile(File, MaxBytes);
  } catch (const rtl::Exception& e) {
    return ReportError(Err, File, e.Message());
  }
  try {
    const std::unique_ptr<rtl::TComponent> root(ReadFormOf(File, text));
    PrintComponent(*root, Out);
    for (int i = 0; i < root->ComponentCount(); ++i) PrintComponent(*root->Components(i), Out);
  } catch (const std::exception& e) {
    return ReportError(Err, File, e.what());
  }
  return 0;
}

} // namespace sonolog
