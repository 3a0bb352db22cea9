/*
 * Implements the lookups over property descriptions and identifier maps: finding a property by
 * name, turning enumeration ordinals into names and back, writing sets as text, and mapping
 * integers to identifiers. Every name comparison here goes through SameText, which folds only
 * ASCII letters, so other bytes must match exactly.
 */
#include "sonolog/platform/rtl/TypInfo.h"

#include <algorithm>

namespace sonolog::rtl {

namespace {

bool SameText(std::string_view A, std::string_view B) {
  const auto lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
  // The four-iterator std::equal returns false when the lengths differ, so "Ab" matches "aB" but
  // not "abc".
  return std::equal(A.begin(), A.end(), B.begin(), B.end(), [&](char X, char Y) { return lower(X) == lower(Y); });
}

} // namespace

const TPropInfo* FindPropInfo(const TPropList& List, std::string_view Name) {
  const auto found =
      std::find_if(List.begin(), List.end(), [&](const TPropInfo& Info) { return SameText(Info.Name, Name); });
  return found == List.end() ? nullptr : &*found;
}

std::string GetEnumName(const TPropInfo& Info, std::int64_t Value) {
  // The negative test comes first, so the unsigned cast only ever sees a non-negative value; for a
  // Boolean, Value 2 gives "".
  if (Value < 0 || static_cast<std::uint64_t>(Value) >= Info.EnumNames.size()) {
    return "";
  }
  return Info.EnumNames[static_cast<std::size_t>(Value)];
}

std::int64_t GetEnumValue(const TPropInfo& Info, std::string_view Name) {
  for (std::size_t i = 0; i < Info.EnumNames.size(); ++i) {
    if (SameText(Info.EnumNames[i], Name)) {
      return static_cast<std::int64_t>(i);
    }
  }
  return -1;
}

std::string SetToString(const TPropInfo& Info, std::int64_t Value) {
  std::string text = "[";
  // Only bits 0 to 62 are read, so the sign bit is never listed; with names {a, b, c}, Value 5
  // gives "[a, c]".
  for (std::size_t i = 0; i < Info.EnumNames.size() && i < 63; ++i) {
    if ((Value & (std::int64_t(1) << i)) == 0) continue;
    // A length above 1 means a name already follows the bracket.
    if (text.size() > 1) text += ", ";
    text += Info.EnumNames[i];
  }
  return text + "]";
}

std::optional<std::string> IntToIdent(const TIdentMap& Map, std::int64_t Value) {
  for (const TIdentMapEntry& entry : Map) {
    if (entry.Value == Value) {
      return std::string(entry.Name);
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> IdentToInt(const TIdentMap& Map, std::string_view Name) {
  for (const TIdentMapEntry& entry : Map) {
    if (SameText(entry.Name, Name)) {
      return entry.Value;
    }
  }
  return std::nullopt;
}

namespace detail {

void WrongClass(const std::string& Property, const TObject& Object) {
  throw EInvalidOperation("Property " + Property + " does not belong to class " + Object.ClassName());
}

std::int64_t CheckOrdinal(std::int64_t Value, std::size_t Count) {
  if (Value < 0 || static_cast<std::uint64_t>(Value) >= Count) {
    throw ERangeError();
  }
  return Value;
}

} // namespace detail

} // namespace sonolog::rtl
