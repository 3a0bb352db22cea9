#pragma once

// The root of the class tree. Objects of these classes are identities, not
// values, so they cannot be copied. A derived class whose objects may change
// hands as a whole (a memory stream returned from a function) can still offer
// moving; the others, like TComponent, forbid it.

#include <string>
#include <typeinfo>

namespace sonolog::rtl {

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();

protected:
  TObject(TObject&&) noexcept = default;
  TObject& operator=(TObject&&) noexcept = default;

public:

  // The unqualified name of the object's dynamic class ("TMemoryStream" for an
  // rtl::TMemoryStream). Derived classes inherit a correct answer without
  // doing anything; they may still override it.
  virtual std::string ClassName() const;
};

// The unqualified, demangled name of a type: "TSeekOrigin" for
// rtl::TSeekOrigin, "TList<rtl::TObject>" for ns::TList<rtl::TObject>.
std::string TypeName(const std::type_info& Type);

} // namespace sonolog::rtl
