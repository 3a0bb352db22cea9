// Reading a form file, as `sonolog form` reads one that came from someone
// else, with the classes the program registers. Any text may raise one of the
// platform's errors (EReadError, or an error from a property's setter, which
// the reader turns into EReadError); nothing else may happen, nothing may be
// left behind, and what the reader made the writer writes as a text that
// reads back to the same form.

#include "FormClasses.h"
#include "sonolog/platform/rtl/ClassRegistry.h"
#include "sonolog/platform/rtl/Exceptions.h"
#include "sonolog/platform/rtl/FormFiles.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace sonolog;

namespace {

// Every method a form names exists, so that events are set too.
rtl::TNotifyEvent AnyMethod(const std::string&) {
  return [](rtl::TObject*) {};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sonolog::RegisterFormClasses();
  // An active data set opens the database file that its form names: the
  // fuzzer must not open (or wait on) whatever files this machine has.
  rtl::UnRegisterClass("TSqliteDataSet");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  std::unique_ptr<rtl::TComponent> root;
  try {
    root.reset(rtl::ReadComponentText(text, nullptr, AnyMethod));
  } catch (const rtl::Exception&) {
    return 0;
  }
  const std::string written = rtl::WriteComponentText(*root);
  // A failure to read the written text back ends the run with its message.
  const std::unique_ptr<rtl::TComponent> copy(rtl::ReadComponentText(written, nullptr, AnyMethod));
  if (rtl::WriteComponentText(*copy) != written) __builtin_trap();
  return 0;
}
