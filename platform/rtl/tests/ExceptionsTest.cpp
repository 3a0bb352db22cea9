/*
 * Checks the exception classes in two ways. Static asserts fix parts of the hierarchy at compile
 * time, and a table checks each exception at run time. Each row throws a default-constructed
 * exception, and the catch compares its dynamic type, Message() and what() with the expected
 * default text. Case builds one row and also asserts at compile time that the class belongs to the
 * family given.
 */
#include "sonolog/platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <typeinfo>

namespace sonolog::rtl {
namespace {

static_assert(std::is_base_of_v<EFileStreamError, EFCreateError>);
static_assert(std::is_base_of_v<EFileStreamError, EFOpenError>);
static_assert(std::is_base_of_v<EStreamError, EFileStreamError>);
// Read errors are stream errors but not file stream errors.
static_assert(!std::is_base_of_v<EFileStreamError, EReadError>);
static_assert(!std::is_convertible_v<std::string, EConvertError>, "the message constructor is explicit");

struct TDefaultCase {
  const char* Class;
  std::function<void()> Raise;
  const std::type_info& Type;
  std::string Text;
};

template <class E, class Parent>
TDefaultCase Case(const char* Class, std::string Text) {
  static_assert(std::is_base_of_v<Parent, E>);
  // The lambda captures nothing; it only constructs and throws E.
  return {Class, [] { throw E(); }, typeid(E), std::move(Text)};
}

TEST(Exceptions, DefaultTextsAndFamilies) {
  const TDefaultCase cases[] = {
      Case<EAbort, Exception>("EAbort", "Operation aborted"),
      Case<ERangeError, EIntError>("ERangeError", "Range check error"),
      Case<EIntOverflow, EIntError>("EIntOverflow", "Integer overflow"),
      Case<EDivByZero, EIntError>("EDivByZero", "Division by zero"),
      Case<EZeroDivide, EMathError>("EZeroDivide", "Floating point division by zero"),
      Case<EInvalidOp, EMathError>("EInvalidOp", "Invalid floating point operation"),
      Case<EOverflow, EMathError>("EOverflow", "Floating point overflow"),
      Case<EOutOfMemory, Exception>("EOutOfMemory", "Out of memory"),
      Case<EReadError, EStreamError>("EReadError", "Stream read error"),
      Case<EWriteError, EStreamError>("EWriteError", "Stream write error"),
  };
  for (const TDefaultCase& c : cases) {
    SCOPED_TRACE(c.Class);
    try {
      c.Raise();
      ADD_FAILURE() << "nothing raised";
    } catch (const Exception& x) {
      // typeid on the polymorphic reference gives the dynamic type, and equality rejects
      // subclasses as well as parents.
      EXPECT_TRUE(typeid(x) == c.Type);
      EXPECT_EQ(x.Message(), c.Text);
      EXPECT_STREQ(x.what(), c.Text.c_str());
    }
  }
}

TEST(Exceptions, ExplicitMessageIsKeptExactly) {
  // Quotes, a percent sign and a newline must come back untouched, with no formatting or escaping.
  const std::string text = "Cannot open file \"a b.wav\". 100% gone\n";
  const EFOpenError x(text);
  EXPECT_EQ(x.Message(), text);
  EXPECT_EQ(EDivByZero("custom").Message(), "custom");
}

} // namespace
} // namespace sonolog::rtl
