#pragma once

// Run-time assertion that stays on in every build type, unlike <cassert>:
// a failed check raises EAssertionFailed whose Message() is exactly Message,
// so callers and tests can rely on the text.

#include <string>

namespace sonolog::rtl {

void Assert(bool Condition, const std::string& Message);

} // namespace sonolog::rtl
