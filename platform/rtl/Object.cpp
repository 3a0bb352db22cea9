#include "sonolog/platform/rtl/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace sonolog::rtl {

TObject::~TObject() = default;

std::string TObject::ClassName() const { return TypeName(typeid(*this)); }

std::string TypeName(const std::type_info& Type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status), &std::free);
  const std::string full = status == 0 && demangled ? demangled.get() : Type.name();
  // Drop the qualification of the outermost name only; "::" inside template
  // arguments or a parameter list belongs to those.
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i + 1 < full.size(); ++i) {
    const char c = full[i];
    if (c == '<' || c == '(') {
      ++depth;
    } else if (c == '>' || c == ')') {
      --depth;
    } else if (depth == 0 && c == ':' && full[i + 1] == ':') {
      start = i + 2;
      ++i;
    }
  }
  return full.substr(start);
}

} // namespace sonolog::rtl
