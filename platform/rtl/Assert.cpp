#include "platform/rtl/Assert.h"

#include "platform/rtl/Exceptions.h"

namespace rtl {

void Assert(bool Condition, const std::string& Message) {
  if (!Condition) {
    throw EAssertionFailed(Message);
  }
}

} // namespace rtl
