#include "platform/rtl/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace rtl {

TObject::~TObject() = default;

std::string TObject::ClassName() const { return TypeName(typeid(*this)); }

std::string TypeName(const std::type_info& Type) {
  int Status = 0;
  const std::unique_ptr<char, decltype(&std::free)> Demangled(
      abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status), &std::free);
  const std::string Full = Status == 0 && Demangled ? Demangled.get() : Type.name();
  // Drop the qualification of the outermost name only; "::" inside template
  // arguments or a parameter list belongs to those.
  std::size_t Start = 0;
  int Depth = 0;
  for (std::size_t I = 0; I + 1 < Full.size(); ++I) {
    const char C = Full[I];
    if (C == '<' || C == '(') {
      ++Depth;
    } else if (C == '>' || C == ')') {
      --Depth;
    } else if (Depth == 0 && C == ':' && Full[I + 1] == ':') {
      Start = I + 2;
      ++I;
    }
  }
  return Full.substr(Start);
}

} // namespace rtl
