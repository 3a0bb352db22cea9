#pragma once
// The message of the exception of class E that Run raises, or "nothing raised",
// so that a test compares the whole text.

#include "sonolog/platform/rtl/Exceptions.h"

#include <functional>
#include <string>

namespace sonolog::testing {

template <class E = rtl::Exception>
std::string MessageOf(const std::function<void()>& Run) {
  try {
    Run();
  } catch (const E& x) {
    return x.Message();
  }
  return "nothing raised";
}

} // namespace sonolog::testing
