/*
 * Raises EAssertionFailed with the caller's message whenever the condition is false.
 */
#include "sonolog/platform/rtl/Assert.h"

#include "sonolog/platform/rtl/Exceptions.h"

namespace sonolog::rtl {

void Assert(bool Condition, const std::string& Message) {
  if (!Condition) {
    throw EAssertionFailed(Message);
  }
}

} // namespace sonolog::rtl
