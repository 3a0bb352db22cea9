/*
 * Defines the base exception, which stores its message and returns it through what(), and gives
 * the fixed default texts to the exception classes that have one.
 */
#include "sonolog/platform/rtl/Exceptions.h"

#include <utility>

namespace sonolog::rtl {

Exception::Exception(std::string Message) : FMessage(std::move(Message)) {}

// Defined here so that the class has one home for its virtual table.
Exception::~Exception() = default;

// The pointer points into the stored message, so it stays valid as long as the exception object
// itself.
const char* Exception::what() const noexcept { return FMessage.c_str(); }

EAbort::EAbort() : Exception("Operation aborted") {}
EDivByZero::EDivByZero() : EIntError("Division by zero") {}
ERangeError::ERangeError() : EIntError("Range check error") {}
EIntOverflow::EIntOverflow() : EIntError("Integer overflow") {}
EZeroDivide::EZeroDivide() : EMathError("Floating point division by zero") {}
EInvalidOp::EInvalidOp() : EMathError("Invalid floating point operation") {}
EOverflow::EOverflow() : EMathError("Floating point overflow") {}
EOutOfMemory::EOutOfMemory() : Exception("Out of memory") {}
EReadError::EReadError() : EStreamError("Stream read error") {}
EWriteError::EWriteError() : EStreamError("Stream write error") {}

} // namespace sonolog::rtl
