#pragma once

// The message of the exception of class E that Run raises, or "nothing raised",
// so that a test compares the whole text.

#include <functional>
#include <string>

namespace sonolog::rtl::testing_support {

template <class E>
std::string MessageOf(const std::function<void()>& Run) {
  try {
    Run();
  } catch (const E& x) {
    return x.Message();
  }
  return "nothing raised";
}

} // namespace sonolog::rtl::testing_support
