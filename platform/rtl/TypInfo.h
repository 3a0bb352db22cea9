#pragma once

// Descriptions of published properties, read by form streamers, designers and
// tools. A class lists its properties as a TPropList built with the helpers
// below; each TPropInfo holds accessors that take the object as a TObject and
// reach the member functions of the declaring class.
//
// Ordinal values (integers, enumerations, Booleans, sets) travel as
// std::int64_t; a set holds element I (EnumNames[I]) in bit I.
// A setter given a value outside the property's type raises ERangeError and
// leaves the object unchanged. Applying an accessor to an object that is not
// of the declaring class raises EInvalidOperation.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sonolog/platform/rtl/Checked.h"
#include "sonolog/platform/rtl/Component.h"
#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::rtl {

enum class TTypeKind { tkInteger, tkEnumeration, tkBoolean, tkString, tkClass, tkMethod, tkSet };

// Names that stand for some values of an integer type, as the platform names
// its colours (clBtnFace) and cursors (crHandPoint). A value may have several
// names: the first one listed is the one written, and every one is read.
struct TIdentMapEntry {
  std::int64_t Value;
  const char* Name;
};
using TIdentMap = std::vector<TIdentMapEntry>;

// The first name of Value in Map, or nothing when the value has none.
std::optional<std::string> IntToIdent(const TIdentMap& Map, std::int64_t Value);
// The value that Name stands for, compared ignoring ASCII case, or nothing.
std::optional<std::int64_t> IdentToInt(const TIdentMap& Map, std::string_view Name);

struct TPropInfo {
  std::string Name;
  std::string TypeName;
  TTypeKind Kind;
  std::optional<std::int64_t> Default;
  std::vector<std::string> EnumNames;
  // For an integer property: the names its values may be written with, or
  // nullptr. The map lives as long as the program (it is static data).
  const TIdentMap* Idents = nullptr;
  // Accessors; the ones that do not fit the kind, or a missing setter of a
  // read-only property, are empty.
  std::function<std::int64_t(const TObject&)> GetOrd;
  std::function<void(TObject&, std::int64_t)> SetOrd;
  std::function<std::string(const TObject&)> GetStr;
  std::function<void(TObject&, const std::string&)> SetStr;
  std::function<TComponent*(const TObject&)> GetObj;
  std::function<void(TObject&, TComponent*)> SetObj;
  std::function<TNotifyEvent(const TObject&)> GetMethod;
  std::function<void(TObject&, TNotifyEvent)> SetMethod;
};

using TPropList = std::vector<TPropInfo>;

// The property with this name, compared ignoring ASCII case, or nullptr.
const TPropInfo* FindPropInfo(const TPropList& List, std::string_view Name);

// The name of an ordinal of an enumeration or Boolean property, or "" when the
// value has none.
std::string GetEnumName(const TPropInfo& Info, std::int64_t Value);
// The ordinal whose name matches Name ignoring ASCII case, or -1.
std::int64_t GetEnumValue(const TPropInfo& Info, std::string_view Name);
// A set property's value as the platform writes it: the names of its
// elements in declared order, comma and space between, in brackets ("[]"
// for the empty set). Bits without an element are left out.
std::string SetToString(const TPropInfo& Info, std::int64_t Value);

namespace detail {

[[noreturn]] void WrongClass(const std::string& Property, const TObject& Object);

template <class C>
C& As(TObject& Object, const std::string& Property) {
  if (auto* result = dynamic_cast<C*>(&Object)) {
    return *result;
  }
  WrongClass(Property, Object);
}

template <class C>
const C& As(const TObject& Object, const std::string& Property) {
  if (const auto* result = dynamic_cast<const C*>(&Object)) {
    return *result;
  }
  WrongClass(Property, Object);
}

template <std::integral T>
std::string IntegerTypeName() {
  if constexpr (std::is_signed_v<T>) {
    return sizeof(T) == 1 ? "ShortInt" : sizeof(T) == 2 ? "SmallInt" : sizeof(T) == 4 ? "Integer" : "Int64";
  } else {
    return sizeof(T) == 1 ? "Byte" : sizeof(T) == 2 ? "Word" : "Cardinal";
  }
}

// Returns Value if it lies in 0..Count-1, else raises ERangeError.
std::int64_t CheckOrdinal(std::int64_t Value, std::size_t Count);

inline TPropInfo Describe(const std::string& Name, std::string TypeName, TTypeKind Kind) {
  TPropInfo info;
  info.Name = Name;
  info.TypeName = std::move(TypeName);
  info.Kind = Kind;
  return info;
}

} // namespace detail

// The setter parameter of the builders: a member function of C taking T, or
// nullptr for a read-only property. Only the getter decides C and T, so that
// nullptr can stand here.
template <class C, class T>
using TPropSetter = void (std::type_identity_t<C>::*)(std::type_identity_t<T>);

// An integer property of any width up to 32 bits, or a signed 64-bit one.
template <class C, std::integral T>
requires(!std::same_as<T, bool> && (sizeof(T) < 8 || std::is_signed_v<T>)) TPropInfo
    IntegerProperty(std::string Name, T (C::*Get)() const, TPropSetter<C, T> Set,
                    std::optional<std::int64_t> Default = std::nullopt) {
  TPropInfo info = detail::Describe(Name, detail::IntegerTypeName<T>(), TTypeKind::tkInteger);
  info.Default = Default;
  info.GetOrd = [Name, Get](const TObject& Object) -> std::int64_t { return (detail::As<C>(Object, Name).*Get)(); };
  if (Set != nullptr) {
    info.SetOrd = [Name, Set](TObject& Object, std::int64_t Value) {
      (detail::As<C>(Object, Name).*Set)(RangeChecked<T>(Value));
    };
  }
  return info;
}

// An enumeration whose ordinals run from 0 to EnumNames.size()-1.
template <class C, class E>
requires std::is_enum_v<E> TPropInfo EnumProperty(std::string Name, E (C::*Get)() const, TPropSetter<C, E> Set,
                                                  std::vector<std::string> EnumNames,
                                                  std::optional<std::type_identity_t<E>> Default = std::nullopt) {
  TPropInfo info = detail::Describe(Name, rtl::TypeName(typeid(E)), TTypeKind::tkEnumeration);
  if (Default) {
    info.Default = static_cast<std::int64_t>(*Default);
  }
  const std::size_t count = EnumNames.size();
  info.EnumNames = std::move(EnumNames);
  info.GetOrd = [Name, Get](const TObject& Object) -> std::int64_t {
    return static_cast<std::int64_t>((detail::As<C>(Object, Name).*Get)());
  };
  if (Set != nullptr) {
    info.SetOrd = [Name, Set, count](TObject& Object, std::int64_t Value) {
      (detail::As<C>(Object, Name).*Set)(static_cast<E>(detail::CheckOrdinal(Value, count)));
    };
  }
  return info;
}

template <class C>
TPropInfo BooleanProperty(std::string Name, bool (C::*Get)() const, TPropSetter<C, bool> Set,
                          std::optional<bool> Default = std::nullopt) {
  TPropInfo info = detail::Describe(Name, "Boolean", TTypeKind::tkBoolean);
  info.EnumNames = {"False", "True"};
  if (Default) {
    info.Default = *Default ? 1 : 0;
  }
  info.GetOrd = [Name, Get](const TObject& Object) -> std::int64_t {
    return (detail::As<C>(Object, Name).*Get)() ? 1 : 0;
  };
  if (Set != nullptr) {
    info.SetOrd = [Name, Set](TObject& Object, std::int64_t Value) {
      (detail::As<C>(Object, Name).*Set)(detail::CheckOrdinal(Value, 2) != 0);
    };
  }
  return info;
}

// A string property; the getter may return the string by value or by
// reference.
template <class C, class R>
requires std::convertible_to<R, std::string> TPropInfo StringProperty(std::string Name, R (C::*Get)() const,
                                                                      TPropSetter<C, const std::string&> Set) {
  TPropInfo info = detail::Describe(Name, "string", TTypeKind::tkString);
  info.GetStr = [Name, Get](const TObject& Object) -> std::string { return (detail::As<C>(Object, Name).*Get)(); };
  if (Set != nullptr) {
    info.SetStr = [Name, Set](TObject& Object, const std::string& Value) { (detail::As<C>(Object, Name).*Set)(Value); };
  }
  return info;
}

// A reference to another component of class T (or nullptr). Setting a
// component of another class raises EConvertError.
template <class C, class T>
requires std::derived_from<T, TComponent> TPropInfo ClassProperty(std::string Name, T* (C::*Get)() const,
                                                                  TPropSetter<C, T*> Set) {
  TPropInfo info = detail::Describe(Name, rtl::TypeName(typeid(T)), TTypeKind::tkClass);
  info.GetObj = [Name, Get](const TObject& Object) -> TComponent* { return (detail::As<C>(Object, Name).*Get)(); };
  if (Set != nullptr) {
    info.SetObj = [Name, Set](TObject& Object, TComponent* Value) {
      T* typed = dynamic_cast<T*>(Value);
      if (Value != nullptr && typed == nullptr) {
        throw EConvertError("Cannot assign a " + Value->ClassName() + " to property " + Name + " of type " +
                            rtl::TypeName(typeid(T)));
      }
      (detail::As<C>(Object, Name).*Set)(typed);
    };
  }
  return info;
}

template <class C>
TPropInfo EventProperty(std::string Name, const TNotifyEvent& (C::*Get)() const, TPropSetter<C, TNotifyEvent> Set) {
  TPropInfo info = detail::Describe(Name, "TNotifyEvent", TTypeKind::tkMethod);
  info.GetMethod = [Name, Get](const TObject& Object) -> TNotifyEvent { return (detail::As<C>(Object, Name).*Get)(); };
  if (Set != nullptr) {
    info.SetMethod = [Name, Set](TObject& Object, TNotifyEvent Value) {
      (detail::As<C>(Object, Name).*Set)(std::move(Value));
    };
  }
  return info;
}

} // namespace sonolog::rtl
